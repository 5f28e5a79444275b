import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { RESOURCES, PAGE_FILES, SCRIPT_FILES } from "./page_harness.mjs";

const read = (file) => readFileSync(RESOURCES + file);

// The manifest's entries: { type, id, file, option } or { type: "STRING", id, text }.
function manifest() {
  const entries = [];
  for (const line of read("pickwren.manifest").toString("utf8").split("\n")) {
    const m = /^([A-Z]+)\s+(\d+)\s+(.*)$/.exec(line.trim());
    if (!m) {
      continue;
    }
    const [, type, id, rest] = m;
    if (type === "STRING") {
      entries.push({ type, id: Number(id), text: rest });
    } else {
      const [file, option] = rest.split(/\s+/);
      entries.push({ type, id: Number(id), file, option });
    }
  }
  return entries;
}

// An uncompressed 8-bit BMP: its size and a reader of its pixels as "#rrggbb".
function bitmap(buf) {
  assert.equal(buf.toString("latin1", 0, 2), "BM");
  const info = {
    width: buf.readInt32LE(18), height: buf.readInt32LE(22), bits: buf.readUInt16LE(28),
    compression: buf.readUInt32LE(30),
  };
  const paletteAt = 14 + buf.readUInt32LE(14);
  const pixelsAt = buf.readUInt32LE(10);
  const stride = Math.ceil(info.width / 4) * 4;
  info.pixel = (x, y) => {
    const index = buf[pixelsAt + (info.height - 1 - y) * stride + x];
    const p = paletteAt + index * 4;
    return "#" + [buf[p + 2], buf[p + 1], buf[p]].map((c) => c.toString(16).padStart(2, "0")).join("");
  };
  return info;
}

describe("manifest", () => {
  test("every file it names exists, and the pages and scripts are the ones the tests load", () => {
    const entries = manifest();
    for (const e of entries.filter((x) => x.file)) {
      assert.ok(existsSync(RESOURCES + e.file), `${e.type} ${e.id} ${e.file}`);
    }
    const files = (type) => Object.fromEntries(entries.filter((e) => e.type === type).map((e) => [e.id, e.file]));
    assert.deepEqual(files("HTML"), PAGE_FILES);
    assert.deepEqual(files("JS"), SCRIPT_FILES);
    for (const e of entries.filter((x) => x.type === "HTML" || x.type === "JS")) {
      assert.equal(e.option, "cp949", e.file);
    }
  });

  test("Ext is the Tacklet program's own file, kept once", () => {
    const tacklet = readFileSync(new URL("../../../tacklet/resources/tacklet.manifest", import.meta.url), "utf8");
    assert.match(tacklet, /^JS\s+313\s+\.\.\/\.\.\/common\/resources\/js\/ext_core\.js\s+cp949$/m);
    assert.equal(SCRIPT_FILES[315], "../../common/resources/js/ext_core.js");
  });

  test("the string table", () => {
    const strings = Object.fromEntries(manifest().filter((e) => e.type === "STRING").map((e) => [e.id, e.text]));
    assert.deepEqual(strings, {
      100: "OLE를 초기화할 수 없습니다. OLE 라이브러리 버전이 올바른지 확인하십시오.",
      104: "Windows 소켓을 초기화하지 못했습니다.",
      57344: "Pickwren",
    });
  });

  test("the tray menu", () => {
    const entries = manifest();
    const menu = entries.find((e) => e.type === "MENU" && e.id === 312);
    const lines = read(menu.file).toString("utf8").split("\n").filter((l) => l && !l.startsWith("#"));
    assert.deepEqual(lines, ["POPUP POP", "ITEM 32776 모든창닫기", "ITEM 32775 알림음", "SEPARATOR", "ITEM 32774 종료", "END"]);
  });

  test("the other resources by type and id", () => {
    const ids = (type) => manifest().filter((e) => e.type === type).map((e) => e.id);
    assert.deepEqual(
      { BITMAP: ids("BITMAP"), GIF: ids("GIF"), WAVE: ids("WAVE"), ICON: ids("ICON"), DIALOG: ids("DIALOG") },
      { BITMAP: [317, 318, 319, 320], GIF: [328, 329, 330, 331], WAVE: [314], ICON: [128], DIALOG: [310] });
  });
});

describe("bar bitmaps", () => {
  const cases = [[317, 22, 22], [318, 22, 22], [319, 22, 22], [320, 160, 30]];
  for (const [id, width, height] of cases) {
    test(`${id} is an uncompressed 8-bit BMP of ${width} x ${height}`, () => {
      const info = bitmap(read(`bmp/${id}.bmp`));
      assert.deepEqual([info.width, info.height, info.bits, info.compression], [width, height, 8, 0]);
    });
  }

  test("the bar shows the sound-on face at (106, 4) and the close-all face at (133, 4)", () => {
    const bar = bitmap(read("bmp/320.bmp"));
    for (const [id, left] of [[319, 106], [317, 133]]) {
      const face = bitmap(read(`bmp/${id}.bmp`));
      for (let y = 0; y < 22; y++) {
        for (let x = 0; x < 22; x++) {
          assert.equal(bar.pixel(left + x, 4 + y), face.pixel(x, y), `${id} at ${x},${y}`);
        }
      }
    }
  });

  test("the three faces differ and the bar is dark slate blue at its ends", () => {
    const faces = [317, 318, 319].map((id) => bitmap(read(`bmp/${id}.bmp`)));
    const picture = (f) => Array.from({ length: 22 * 22 }, (_, i) => f.pixel(i % 22, Math.floor(i / 22))).join();
    assert.equal(new Set(faces.map(picture)).size, 3);
    const bar = bitmap(read("bmp/320.bmp"));
    for (const [x, y] of [[0, 0], [159, 29], [100, 15]]) {
      const [r, g, b] = [1, 3, 5].map((i) => parseInt(bar.pixel(x, y).slice(i, i + 2), 16));
      assert.ok(b > r && b > g && b < 200 && r > g, `${x},${y} is ${bar.pixel(x, y)}`);
    }
  });
});

describe("images", () => {
  const cases = [["img/328.gif", 80, 30], ["img/329.gif", 30, 30], ["img/330.gif", 30, 30], ["img/331.gif", 540, 30]];
  for (const [file, width, height] of cases) {
    test(`${file} is a GIF of ${width} x ${height}`, () => {
      const buf = read(file);
      assert.match(buf.toString("latin1", 0, 6), /^GIF8[79]a$/);
      assert.deepEqual([buf.readUInt16LE(6), buf.readUInt16LE(8)], [width, height]);
    });
  }

  test("icon 128 is a 32 x 32 PNG", () => {
    const buf = read("icon/128.png");
    assert.equal(buf.toString("latin1", 1, 4), "PNG");
    assert.deepEqual([buf.readUInt32BE(16), buf.readUInt32BE(20)], [32, 32]);
  });
});

test("sound 314 is PCM mono 22,050 Hz 16-bit and not silent", () => {
  const buf = read("sound/314.wav");
  assert.equal(buf.toString("latin1", 0, 4), "RIFF");
  assert.equal(buf.toString("latin1", 12, 16), "fmt ");
  assert.deepEqual([buf.readUInt16LE(20), buf.readUInt16LE(22), buf.readUInt32LE(24), buf.readUInt16LE(34)],
    [1, 1, 22050, 16]);
  assert.equal(buf.toString("latin1", 36, 40), "data");
  const samples = buf.subarray(44, 44 + buf.readUInt32LE(40));
  let peak = 0;
  for (let i = 0; i < samples.length; i += 2) {
    peak = Math.max(peak, Math.abs(samples.readInt16LE(i)));
  }
  assert.ok(samples.length / 2 / 22050 > 0.3, "lasts a moment");
  assert.ok(peak > 16000 && peak < 32767, `peak ${peak}`);
});

describe("texts", () => {
  for (const file of [...Object.values(PAGE_FILES), ...Object.values(SCRIPT_FILES)]) {
    test(`${file} converts to CP949 and back unchanged`, () => {
      const input = read(file);
      const converted = execFileSync("iconv", ["-f", "UTF-8", "-t", "CP949"], { input });
      const back = execFileSync("iconv", ["-f", "CP949", "-t", "UTF-8"], { input: converted });
      assert.equal(back.toString("utf8"), input.toString("utf8"));
    });
  }
});
