import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { openScripts } from "./page_harness.mjs";

let page;
let w;

before(async () => {
  page = await openScripts({
    body: '<input id="in" value="12a"><textarea id="area"></textarea><div id="box">  </div>' +
      '<select id="sel"><option>x</option></select><span id="word">hello</span>',
  });
  w = page.window;
});

after(() => page.close());

describe("constants", () => {
  test("command codes, packet kinds and the empty command packet", () => {
    const expected = {
      JS_CLOSE: "1", JS_MINIMIZE: "2", JS_MAXIMIZE: "3", JS_IDOK: "4", JS_IDCANCEL: "5", JS_EXECUTE: "6",
      JS_ONREADY: "7", JS_ONFINDING: "8", JS_HTCAPTION: "10", JS_HTTOP: "11", JS_HTBOTTOM: "12",
      JS_HTTOPLEFT: "13", JS_HTBOTTOMRIGHT: "14", JS_HTTOPRIGHT: "15", JS_HTBOTTOMLEFT: "16", JS_HTLEFT: "17",
      JS_HTRIGHT: "18", JS_AGREE: "100", JS_AGREE_NO: "101", JS_LOADCOMPLETE: "200", JS_TOAST: "300",
      JS_CALLSCRIPT: "400", PKT_NONE: "0", PKT_LOGIN: "1", PKT_VER: "2", PKT_MSG: "3", PKT_BNR: "7",
      PKT_CONFIG: "99", PKT_PING: "100", JS_PKT: "<PKT><GBN>0</GBN></PKT>",
    };
    for (const [name, value] of Object.entries(expected)) {
      assert.equal(w[name], value, name);
    }
    assert.deepEqual({ ...w.DATA }, { pgSz: 10 });
  });
});

describe("Packet", () => {
  const xml = "<PKT><GBN>3</GBN><A>x</A><E></E><N>-1,234.5</N><M>1234567</M><Z>0</Z><T>12abc</T>" +
    "<S>$&amp;$1</S><a>lower</a><A>second</A><B>unclosed</PKT>";

  test("get: the text between the first opening tag and the closing tag after it", () => {
    const cases = [
      ["GBN", "3"], ["A", "x"], ["a", "lower"], ["E", ""], ["missing", ""], ["B", ""], ["S", "$&amp;$1"],
      ["PKT", "<GBN>3</GBN><A>x</A><E></E><N>-1,234.5</N><M>1234567</M><Z>0</Z><T>12abc</T><S>$&amp;$1</S>" +
        "<a>lower</a><A>second</A><B>unclosed"],
    ];
    const p = new w.Packet(xml);
    for (const [tag, value] of cases) {
      assert.equal(p.get(tag), value, tag);
    }
    assert.equal(new w.Packet(null).get("A"), "");
  });

  test("getV, getN and getM read numbers", () => {
    const p = new w.Packet(xml);
    const cases = [
      // tag, getV, getN, getM
      ["N", -1234.5, -1234.5, "-1,234"],
      ["M", 1234567, 1234567, "1,234,567"],
      ["Z", 0, "0", "&nbsp;"],
      ["missing", 0, "", "&nbsp;"],
      ["A", 0, "x", "&nbsp;"],
      ["T", 12, 12, "12"],
    ];
    for (const [tag, v, n, m] of cases) {
      assert.equal(p.getV(tag), v, `getV ${tag}`);
      assert.equal(p.getN(tag), n, `getN ${tag}`);
      assert.equal(p.getM(tag), m, `getM ${tag}`);
    }
  });

  test("set replaces a value, or adds the element before </PKT>", () => {
    const cases = [
      // start, tag, value, result
      [w.JS_PKT, "CMD", w.JS_CLOSE, "<PKT><GBN>0</GBN><CMD>1</CMD></PKT>"],
      ["<PKT><GBN>0</GBN><X>1</X><X>2</X></PKT>", "X", "9", "<PKT><GBN>0</GBN><X>9</X><X>2</X></PKT>"],
      // An empty element stays; the new one is added and get still reads the empty one.
      ["<PKT><E></E></PKT>", "E", "v", "<PKT><E></E><E>v</E></PKT>"],
      ["<PKT><A>a</A></PKT>", "B", "$&$'", "<PKT><A>a</A><B>$&$'</B></PKT>"],
      ["<PKT><A>a</A></PKT>", "A", "$`x", "<PKT><A>$`x</A></PKT>"],
      ["<PKT><A>a</A></PKT>", "A", "", "<PKT><A></A></PKT>"],
      ["no packet", "A", "v", "no packet"],
    ];
    for (const [start, tag, value, result] of cases) {
      const p = new w.Packet(start);
      p.set(tag, value);
      assert.equal(p.m_xml, result, `${start} ${tag}=${value}`);
    }
    const p = new w.Packet("<PKT><E></E></PKT>");
    p.set("E", "v");
    assert.equal(p.get("E"), "");
  });
});

describe("text helpers", () => {
  test("_M: money text", () => {
    const cases = [
      [[1234.56], "1,234"], [[1234567], "1,234,567"], [[999], "999"], [[1000], "1,000"], [[0], ""],
      [[0.9], ""], [[-5, "$"], "-$5"], [[-1234567.8, "원"], "-원1,234,567"], [[5, "$"], "$5"],
      [["1,234,567"], "1,234,567"], [["-42"], "-42"],
    ];
    for (const [args, expected] of cases) {
      assert.equal(w._M(...args), expected, JSON.stringify(args));
    }
  });

  test("_N: numbers from texts", () => {
    const cases = [
      [7.5, 7.5], ["-1,234.5", -1234.5], ["1,234원", 1234], ["", 0], ["abc", 0], ["1.2.3", 0],
      ["+12", 12], [" -3", 3], ["-", 0],
    ];
    for (const [input, expected] of cases) {
      assert.equal(w._N(input), expected, JSON.stringify(input));
    }
    assert.equal(w._N(page.$("in")), 12);
    assert.equal(w._N({ dom: page.$("word") }), 0);
  });

  test("_T, _TS and _A with elements and library elements", () => {
    assert.equal(w._T(null), "");
    assert.equal(w._T(page.$("in")), "12a");
    assert.equal(w._T(page.$("word")), "hello");
    assert.equal(w._T(w.Ext.get("word")), "hello");
    assert.equal(w._T(page.$("area")), "");

    w._TS(page.$("in"), "34");
    assert.equal(page.$("in").value, "34");
    w._TS(w.Ext.get("word"), "<b>bold</b>");
    assert.equal(page.$("word").innerHTML, "<b>bold</b>");
    w._A(page.$("word"), "title", "t1");
    assert.equal(page.$("word").getAttribute("title"), "t1");
  });

  test("_IX and _RIX", () => {
    assert.deepEqual([w._IX("abcabc", "bc"), w._RIX("abcabc", "bc"), w._IX("abc", "x")], [1, 4, -1]);
  });

  test("URLEncode escapes like escape() and keeps a plus sign a plus sign", () => {
    const cases = [
      ["a b&c=d", "a%20b%26c%3Dd"], ["1+1", "1%2B1"], ["한", "%uD55C"], ["A-z_0.9*@/", "A-z_0.9*@/"],
    ];
    for (const [input, expected] of cases) {
      assert.equal(w.URLEncode(input), expected, input);
      assert.equal(w.unescape(expected), input);
    }
  });

  test("autoHyperLink", () => {
    const cases = [
      ["plain <b> & text", "plain &lt;b&gt; & text"],
      ["see www.example.com now", 'see <a href="http://www.example.com">www.example.com</a> now'],
      ["at the end http://x.test/a?b=1", 'at the end <a href="http://x.test/a?b=1">http://x.test/a?b=1</a>'],
      ["HTTP://X.TEST\tgo", '<a href="HTTP://X.TEST">HTTP://X.TEST</a>\tgo'],
      ['"ftp://f.test/" and mms://m.test\'s', '"<a href="ftp://f.test/">ftp://f.test/</a>" and <a href="mms://m.test">mms://m.test</a>\'s'],
      ["two\nwww.a.test\r\nwww.b.test", 'two\n<a href="http://www.a.test">www.a.test</a>\r\n<a href="http://www.b.test">www.b.test</a>'],
      // A link starting in the last characters is still a link, and a word after a link is not.
      ["go www.x", 'go <a href="http://www.x">www.x</a>'],
      ["x www.a b", 'x <a href="http://www.a">www.a</a> b'],
      // A link's text cannot open a tag of its own.
      ["http://x.test/<script>", '<a href="http://x.test/&lt;script&gt;">http://x.test/&lt;script&gt;</a>'],
      ["", ""],
    ];
    for (const [input, expected] of cases) {
      assert.equal(w.autoHyperLink(input), expected, JSON.stringify(input));
    }
  });

  test("decodeHtml resolves character references", () => {
    assert.equal(w.decodeHtml("&lt;b&gt; &amp; &quot;x&quot; &#54620;"), '<b> & "x" 한');
  });

  test("containsCharsOnly and isNumber", () => {
    const cases = [
      ["12345", "0123456789", true], ["12a45", "0123456789", false], ["", "abc", true], ["cab", "abc", true],
    ];
    for (const [input, chars, expected] of cases) {
      assert.equal(w.containsCharsOnly(input, chars), expected, `${input} in ${chars}`);
    }
    assert.deepEqual(["2024", "", "-1", "1.5"].map((s) => w.isNumber(s)), [true, true, false, false]);
    page.$("in").value = "987";
    assert.equal(w.isNumber(page.$("in")), true);
  });
});

describe("selection", () => {
  test("a selection may start in form fields only", () => {
    const allowed = (id) => w.disableselect({ target: page.$(id) });
    assert.deepEqual(["in", "area", "sel", "box", "word"].map(allowed), [true, true, true, false, false]);
    // A text node counts as the element that holds it.
    assert.equal(w.disableselect({ target: page.$("word").firstChild }), false);
    assert.equal(w.reEnable(), true);
  });

  test("without a selectstart handler slot, presses are checked and releases allowed", () => {
    assert.equal(page.document.onmousedown, w.disableselect);
    assert.equal(page.document.onmouseup, w.reEnable);
  });

  test("with a selectstart handler slot, selectstart is checked", async () => {
    const other = await openScripts({
      body: "<div id='d'>text</div>",
      beforeParse(window) {
        window.document.onselectstart = null;
      },
    });
    assert.equal(other.document.onselectstart, other.window.disableselect);
    assert.equal(other.document.onmousedown, null);
    other.close();
  });
});

describe("bridge", () => {
  test("JSPacket and CallPacket go to window.external", async () => {
    const p = await openScripts({ packet: "<PKT><GBN>3</GBN></PKT>" });
    assert.equal(p.window.CallPacket(), "<PKT><GBN>3</GBN></PKT>");
    p.window.JSPacket("<PKT><CMD>7</CMD></PKT>");
    p.window.sendCommand(p.window.JS_MINIMIZE);
    assert.deepEqual(p.sent, ["<PKT><CMD>7</CMD></PKT>", "<PKT><GBN>0</GBN><CMD>2</CMD></PKT>"]);
    assert.equal(p.asked, 1);
    p.close();
  });

  test("without window.external, or with CallPacket alone, nothing fails", async () => {
    const none = await openScripts({ external: false });
    assert.equal(none.window.CallPacket(), "");
    none.window.sendCommand("1");
    assert.deepEqual(none.errors, []);
    none.close();

    const readOnly = await openScripts({
      beforeParse(window) {
        Object.defineProperty(window, "external", { configurable: true, value: { CallPacket: () => "<PKT></PKT>" } });
      },
      external: false,
    });
    assert.equal(readOnly.window.CallPacket(), "<PKT></PKT>");
    readOnly.window.JSPacket(readOnly.window.JS_PKT);
    assert.deepEqual(readOnly.errors, []);
    readOnly.close();
  });
});
