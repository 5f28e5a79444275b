import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { OPERATOR_SCRIPT, PAGE_FILES, WEB_HOST, command, openPage, readResource } from "./page_harness.mjs";

const IMAGES = ["memo_11.png", "memo_12.png", "memo_13.png"].map((f) => `http://${WEB_HOST}/pc/images/${f}`);

function message(fields) {
  return "<PKT><GBN>3</GBN>" + Object.entries(fields).map(([k, v]) => `<${k}>${v}</${k}>`).join("") + "</PKT>";
}

describe("every page", () => {
  for (const id of Object.keys(PAGE_FILES).map(Number)) {
    test(`${id} loads its scripts and asks for its packet once; the message and alert pages block the context menu`, async () => {
      const source = readResource(PAGE_FILES[id]);
      assert.doesNotMatch(source, /charset/i);
      assert.deepEqual(source.match(/@[A-Z_]+@/g), null);

      const page = await openPage(id, { packet: message({ p_tit: "t", WW: 300, HH: 200 }) });
      const scripts = ["res:/JS/#315", "res:/JS/#316"];
      assert.deepEqual(page.scripts, id === 336 ? scripts : [...scripts, OPERATOR_SCRIPT]);
      assert.equal(page.document.title, "Pickwren");
      assert.equal(page.asked, 1);
      assert.equal(typeof page.window.setPacket, "function");
      assert.deepEqual(page.errors, []);

      const menu = new page.window.MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      page.document.body.dispatchEvent(menu);
      assert.equal(menu.defaultPrevented, id !== 336);
      page.close();
    });
  }

  test("the message and alert pages draw their title bar from the web server's images", () => {
    for (const id of [338, 339, 340, 341]) {
      const source = readResource(PAGE_FILES[id]);
      for (const image of IMAGES) {
        assert.ok(source.includes(image), `${id} uses ${image}`);
      }
    }
  });
});

describe("336 redirect page", () => {
  test("goes to the packet's URL", async () => {
    const url = "http://web.test/pc/p00.aspx?x=1";
    const page = await openPage(336, { packet: `<PKT><GBN>99</GBN><DLGTIT>Pickwren</DLGTIT><URL>${url}</URL></PKT>` });
    assert.deepEqual(page.navigations, [url]);
    page.close();
  });

  test("stays blank without a URL", async () => {
    for (const packet of ["<PKT><GBN>99</GBN><URL></URL></PKT>", "<PKT><GBN>99</GBN></PKT>", ""]) {
      const page = await openPage(336, { packet });
      assert.deepEqual(page.navigations, [], packet);
      assert.equal(page.document.body.children.length, 0);
      assert.equal(page.document.body.textContent.trim(), "");
      page.close();
    }
  });
});

describe("338 message page", () => {
  const packet = message({
    p_seq: 42, p_tit: "<i>삼성</i> 알림", p_dt: "03.05 10:30", WW: 300, HH: 200, p_rf: 760, p_mac: "00-11-22-33-44-55",
    p_css: "color: red; padding-right: 3px",
    p_msg: '본문 <a id="plain" href="http://a.test/x">a</a> <a id="query" href="http://a.test/x?k=1">b</a>' +
      ' <a id="secure" href="https://s.test/y">c</a> <a id="inner" href="go.aspx?u=http://b.test">d</a>' +
      ' <a id="mail" href="mailto:m@test">e</a> <a id="anchor" name="n">f</a>',
  });

  test("a window of 300 x 200 gives a title 245 px wide and a body 89 px high", async () => {
    const page = await openPage(338, { packet });
    const tit = page.$("m_tit");
    const bdy = page.$("m_bdy");
    assert.equal(tit.style.width, "245px");
    assert.equal(tit.innerHTML, "<i>삼성</i> 알림");
    assert.equal(page.$("m_dt").innerHTML, "03.05 10:30");
    assert.equal(bdy.style.height, "89px");
    assert.equal(bdy.style.margin, "5px");
    assert.equal(bdy.style.color, "red");
    page.close();
  });

  test("the body's right padding grows by 12 px only when nothing overflows", async () => {
    const page = await openPage(338, { packet });
    const bdy = page.$("m_bdy");
    assert.equal(bdy.style.paddingRight, "15px");

    Object.defineProperty(bdy, "scrollHeight", { configurable: true, value: 300 });
    Object.defineProperty(bdy, "clientHeight", { configurable: true, value: 89 });
    page.window.setPacket(packet);
    assert.equal(bdy.style.paddingRight, "3px");
    page.close();
  });

  test("links with http:// get the client's keys; others stay", async () => {
    const page = await openPage(338, { packet });
    const keys = "p_rf=760&p_mac=00-11-22-33-44-55&p_seq=42";
    const cases = [
      ["plain", `http://a.test/x?${keys}`],
      ["query", `http://a.test/x?k=1&${keys}`],
      ["secure", "https://s.test/y"],
      ["inner", `go.aspx?u=http://b.test&${keys}`],
      ["mail", "mailto:m@test"],
      ["anchor", null],
    ];
    for (const [id, href] of cases) {
      assert.equal(page.$(id).getAttribute("href"), href, id);
    }
    page.close();
  });

  test("the title bar and close button send their commands", async () => {
    const page = await openPage(338, { packet });
    page.$("m_grip").dispatchEvent(new page.window.MouseEvent("mousedown", { bubbles: true }));
    page.click("m_close");
    page.window.on_minimize();
    assert.deepEqual(page.sent, [command(10), command(1), command(2)]);
    page.close();
  });
});

describe("341 message page without title block", () => {
  test("shows the body in the window's size and sends close", async () => {
    const page = await openPage(341, { packet: message({ WW: 300, HH: 200, p_msg: "<b>본문</b>" }) });
    assert.equal(page.$("m_tit"), null);
    assert.equal(page.$("m_bdy").innerHTML, "<b>본문</b>");
    assert.equal(page.$("m_bdy").style.height, "89px");
    page.click("m_close");
    assert.deepEqual(page.sent, [command(1)]);
    assert.deepEqual(page.errors, []);
    page.close();
  });
});

describe("339 and 340 alert pages", () => {
  const alert = "<PKT><GBN>0</GBN><p_tit>파일에 손상이 있습니다. Pickwren를 다시 설치해 주세요!</p_tit>" +
    "<XX>810</XX><YY>465</YY><WW>300</WW><HH>150</HH></PKT>";

  const cases = [
    // page, button, command
    [339, "m_ok", 4],
    [339, "m_close", 5],
    [340, "m_ok", 4],
    [340, "m_cancel", 5],
    [340, "m_close", 5],
  ];
  for (const [id, button, code] of cases) {
    test(`${id}: ${button} sends command ${code}`, async () => {
      const page = await openPage(id, { packet: alert });
      assert.equal(page.$("m_tit").innerHTML, "파일에 손상이 있습니다. Pickwren를 다시 설치해 주세요!");
      page.click(button);
      assert.deepEqual(page.sent, [command(code)]);
      assert.deepEqual(page.errors, []);
      page.close();
    });
  }

  test("the buttons' captions", async () => {
    const alertPage = await openPage(339, { packet: alert });
    const confirmPage = await openPage(340, { packet: alert });
    assert.deepEqual([...alertPage.document.querySelectorAll("#m_bdy input")].map((b) => b.value), [" 확 인 "]);
    assert.deepEqual([...confirmPage.document.querySelectorAll("#m_bdy input")].map((b) => b.value),
      [" 확 인 ", " 취 소 "]);
    alertPage.close();
    confirmPage.close();
  });

  test("339 leaves its close button's function to the web server's script", async () => {
    const page = await openPage(339, { packet: alert, operatorScript: false });
    assert.equal(typeof page.window.on_cancel, "undefined");
    page.close();
  });
});
