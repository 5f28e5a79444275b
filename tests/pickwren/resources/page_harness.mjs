// Loads a real Pickwren resource page, or one of the operator's pages that
// pushsim serves, with its real scripts into jsdom, and gives it what the
// program's dialog gives it: a window.external whose CallPacket answers the
// dialog's packet and whose JSPacket calls are recorded.

import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { JSDOM, ResourceLoader, VirtualConsole } from "jsdom";
import jsdomUtils from "jsdom/lib/jsdom/living/generated/utils.js";
import { serializeURL } from "whatwg-url";

export const RESOURCES = fileURLToPath(new URL("../../../pickwren/resources/", import.meta.url));
export const OPERATOR = fileURLToPath(new URL("../../../tools/pushsim/pickwren/", import.meta.url));
export const WEB_HOST = "web.test";
export const OPERATOR_SCRIPT = `http://${WEB_HOST}/pc/pc.js.aspx`;

export const PAGE_FILES = {
  336: "pages/redirect.html",
  338: "pages/message.html",
  339: "pages/alert.html",
  340: "pages/confirm.html",
  341: "pages/message_plain.html",
};
export const SCRIPT_FILES = { 315: "../../common/resources/js/ext_core.js", 316: "js/pickwren.js" };

// The build fills in the web server's host; the tests use their own.
export function readResource(file) {
  return readFileSync(RESOURCES + file, "utf8").replaceAll("@PICKWREN_WEB_HOST@", WEB_HOST);
}

// Serves "res:/JS/#n" from the script files and, unless the test leaves it
// out, the operator's script. Nothing else is fetched: images stay unloaded,
// so no test reaches out to the network.
class Loader extends ResourceLoader {
  constructor(loaded, operatorScript) {
    super();
    this.loaded = loaded;
    this.operatorScript = operatorScript;
  }

  fetch(url) {
    const m = /^res:\/JS\/#(\d+)$/.exec(url);
    if (m && SCRIPT_FILES[m[1]]) {
      this.loaded.push(url);
      return Promise.resolve(Buffer.from(readResource(SCRIPT_FILES[m[1]])));
    }
    if (url === OPERATOR_SCRIPT && this.operatorScript) {
      this.loaded.push(url);
      return Promise.resolve(readFileSync(OPERATOR + "pc.js"));
    }
    return null;
  }
}

/*
 * Opens a page the way a dialog shows it. Options:
 *   packet          the dialog's packet, answered by CallPacket (default "")
 *   external        false: the page gets no window.external at all
 *   operatorScript  false: /pc/pc.js.aspx does not load
 *   html, url       a document of the test's own instead of a page
 *   beforeParse(window)  runs before the page's scripts
 * Resolves once the document has loaded. `sent` holds the JSPacket texts,
 * `asked` counts CallPacket calls, `navigations` the addresses the page went
 * to, `errors` the script errors.
 */
export async function openPage(id, options = {}) {
  const page = { sent: [], asked: 0, navigations: [], errors: [], scripts: [], packet: options.packet ?? "" };
  const virtualConsole = new VirtualConsole();
  virtualConsole.on("jsdomError", (e) => page.errors.push(e));

  const dom = new JSDOM(options.html ?? readResource(PAGE_FILES[id]), {
    url: options.url ?? `res://pickwren/${id}`,
    runScripts: "dangerously",
    resources: new Loader(page.scripts, options.operatorScript ?? true),
    virtualConsole,
    beforeParse(window) {
      // jsdom does not leave the document; the address the page goes to is kept instead.
      jsdomUtils.implForWrapper(window.location)._locationObjectNavigate = (url) => {
        page.navigations.push(serializeURL(url));
      };
      if (options.external !== false) {
        Object.defineProperty(window, "external", {
          configurable: true,
          value: {
            JSPacket: (text) => page.sent.push(text),
            CallPacket: () => {
              page.asked += 1;
              return page.packet;
            },
          },
        });
      }
      if (options.beforeParse) {
        options.beforeParse(window);
      }
    },
  });
  const { window } = dom;
  await new Promise((resolve) => {
    if (window.document.readyState === "complete") {
      resolve();
    } else {
      window.addEventListener("load", resolve);
    }
  });
  return Object.assign(page, {
    window,
    document: window.document,
    $: (elementId) => window.document.getElementById(elementId),
    click: (elementId) => window.document.getElementById(elementId).click(),
    close: () => window.close(),
  });
}

// A bare document with only the two script libraries, for testing them alone.
export function openScripts(options = {}) {
  const html = `<html><head><script src="res:/JS/#315"></script><script src="res:/JS/#316"></script></head>` +
    `<body>${options.body ?? ""}</body></html>`;
  return openPage(0, { ...options, html });
}

// A command packet as the pages send it.
export function command(code) {
  return `<PKT><GBN>0</GBN><CMD>${code}</CMD></PKT>`;
}
