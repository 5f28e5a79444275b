// The operator's pages that pushsim serves, as a dialog of the program shows them.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { OPERATOR, WEB_HOST, openPage } from "./page_harness.mjs";

const MAIN_PAGE = `http://${WEB_HOST}/pc/p00.aspx?p_rf=0&p_mac=00-11-22-33-44-55&p_seq=42`;

function openMainPage(options = {}) {
  return openPage(0, { html: readFileSync(OPERATOR + "p00.html", "utf8"), url: MAIN_PAGE, ...options });
}

describe("main page /pc/p00.aspx", () => {
  test("shows the client's p_seq from its packet, and again when the packet changes", async () => {
    const page = await openMainPage({ packet: "<PKT><GBN>99</GBN><DLGTIT>Pickwren</DLGTIT><p_seq>42</p_seq></PKT>" });
    assert.equal(page.asked, 1);
    assert.equal(page.$("seq").textContent, "42");
    page.window.setPacket("<PKT><GBN>99</GBN><p_seq>7</p_seq></PKT>");
    assert.equal(page.$("seq").textContent, "7");
    page.window.setPacket("<PKT><GBN>99</GBN></PKT>");
    assert.equal(page.$("seq").textContent, "-");
    page.close();
  });

  test("reports each number it shows to the operator's server", async () => {
    const reported = [];
    const page = await openMainPage({
      packet: "<PKT><GBN>99</GBN><p_seq>42</p_seq></PKT>",
      beforeParse(window) {
        window.Image = function () {
          return { set src(url) { reported.push(url); } };
        };
      },
    });
    page.window.setPacket("<PKT><GBN>99</GBN></PKT>");
    assert.deepEqual(reported, ["/pc/seen.aspx?p_seq=42", "/pc/seen.aspx?p_seq=-"]);
    page.close();
  });

  test("lists the messages handed to msg_show, in order", async () => {
    const page = await openMainPage();
    page.window.msg_show("<b>첫 알림</b>");
    page.window.msg_show("둘째");
    assert.deepEqual([...page.document.querySelectorAll("#messages li")].map((li) => li.innerHTML),
      ["<b>첫 알림</b>", "둘째"]);
    page.close();
  });

  test("its button asks for a program start with a checksum", async () => {
    const page = await openMainPage();
    page.click("start");
    assert.deepEqual(page.sent, [
      "<PKT><GBN>0</GBN><CMD>6</CMD><RUNASADMIN>0</RUNASADMIN><PATH></PATH><EXEFILE>pwchart</EXEFILE>" +
        "<PARAM>--demo</PARAM><CRC>305419896</CRC></PKT>",
    ]);
    page.close();
  });

  test("opened outside the program it shows no number and fails nowhere", async () => {
    const page = await openMainPage({ external: false });
    assert.equal(page.$("seq").textContent, "-");
    page.click("start");
    assert.deepEqual(page.errors, []);
    page.close();
  });
});

describe("script /pc/pc.js.aspx", () => {
  test("PC.tag reads the first element, with markup inside", async () => {
    const page = await openMainPage();
    const cases = [
      ["<PKT><A>1</A><A>2</A></PKT>", "A", "1"], ["<PKT><M><b>x</b>\ny</M></PKT>", "M", "<b>x</b>\ny"],
      ["<PKT><A></A></PKT>", "A", ""], ["<PKT></PKT>", "A", ""], ["", "A", ""],
    ];
    for (const [xml, name, value] of cases) {
      assert.equal(page.window.PC.tag(xml, name), value, `${name} of ${xml}`);
    }
    page.close();
  });
});
