/*
 * Pickwren page script (resource 316), loaded by every page after Ext. The
 * operator's own pages may load it as well.
 *
 * It holds what the pages share: the command codes the dialog understands
 * through window.external.JSPacket, the packet kinds, the packet reader and
 * writer, the two bridge wrappers, the message page's rendering and small
 * text helpers.
 */

// Command codes of a command packet's CMD, as the texts the dialog reads back.
var JS_CLOSE = "1";
var JS_MINIMIZE = "2";
var JS_MAXIMIZE = "3";
var JS_IDOK = "4";
var JS_IDCANCEL = "5";
var JS_EXECUTE = "6";
var JS_ONREADY = "7";
var JS_ONFINDING = "8";
var JS_HTCAPTION = "10";
var JS_HTTOP = "11";
var JS_HTBOTTOM = "12";
var JS_HTTOPLEFT = "13";
var JS_HTBOTTOMRIGHT = "14";
var JS_HTTOPRIGHT = "15";
var JS_HTBOTTOMLEFT = "16";
var JS_HTLEFT = "17";
var JS_HTRIGHT = "18";
var JS_AGREE = "100";
var JS_AGREE_NO = "101";
var JS_LOADCOMPLETE = "200";
var JS_TOAST = "300";
var JS_CALLSCRIPT = "400";

// The empty command packet that commands are built on.
var JS_PKT = "<PKT><GBN>0</GBN></PKT>";

// Packet kinds (GBN).
var PKT_NONE = "0";
var PKT_LOGIN = "1";
var PKT_VER = "2";
var PKT_MSG = "3";
var PKT_BNR = "7";
var PKT_CONFIG = "99";
var PKT_PING = "100";

var DATA = { pgSz: 10 };

/*
 * A packet text "<PKT><GBN>n</GBN>...</PKT>". Tags are case-sensitive and
 * values are neither escaped nor unescaped: a value is whatever stands
 * between the first opening tag and the first closing tag after it.
 */
function Packet(xml) {
    this.m_xml = xml == null ? "" : String(xml);
}

Packet.prototype.get = function (tag) {
    var xml = this.m_xml;
    var s = xml.indexOf("<" + tag + ">");
    if (s < 0) {
        return "";
    }
    s = xml.indexOf(">", s);
    var e = xml.indexOf("</" + tag + ">", s + 1);
    return e < 0 ? "" : xml.substring(s + 1, e);
};

// The value as a number, or the raw text when it does not read as one.
Packet.prototype.getN = function (tag) {
    var v = _N(this.get(tag));
    return v === 0 ? this.get(tag) : v;
};

Packet.prototype.getV = function (tag) {
    return _N(this.get(tag));
};

Packet.prototype.getM = function (tag) {
    var v = this.getV(tag);
    return v === 0 ? "&nbsp;" : _M(v);
};

/*
 * Replaces the first element of the tag when it has a value; otherwise adds
 * one before "</PKT>", so an empty element stays and the new one follows it.
 * The text is spliced rather than run through String.replace, which would
 * read "$" in a value as a pattern.
 */
Packet.prototype.set = function (tag, v) {
    var xml = this.m_xml;
    var old = this.get(tag);
    var element = "<" + tag + ">" + v + "</" + tag + ">";
    var at;
    var len;
    if (old !== "") {
        at = xml.indexOf("<" + tag + ">" + old + "</" + tag + ">");
        len = tag.length * 2 + 5 + old.length;
    } else {
        at = xml.indexOf("</PKT>");
        len = 0;
    }
    if (at >= 0) {
        this.m_xml = xml.substring(0, at) + element + xml.substring(at + len);
    }
};

// The bridge. A page shown outside the program has no window.external, and
// one from another site may have CallPacket alone; neither is an error here.
function JSPacket(pktStr) {
    var host = window.external;
    if (host && typeof host.JSPacket !== "undefined") {
        host.JSPacket(pktStr);
    }
}

function CallPacket() {
    var host = window.external;
    return host && typeof host.CallPacket !== "undefined" ? String(host.CallPacket()) : "";
}

// Sends the empty command packet with CMD set to code.
function sendCommand(code) {
    var p = new Packet(JS_PKT);
    p.set("CMD", code);
    JSPacket(p.m_xml);
}

function $(id) {
    return document.getElementById(id);
}

// The node of a library element, or the argument itself.
function domOf(el) {
    return el && el.dom ? el.dom : el;
}

function _T(el) {
    var d = domOf(el);
    if (d == null) {
        return "";
    }
    return d.value || d.textContent || d.innerText || "";
}

function _TS(el, v) {
    var d = domOf(el);
    if (d.value) {
        d.value = v;
    } else {
        d.innerHTML = v;
    }
}

function _A(el, att, v) {
    domOf(el).setAttribute(att, v);
}

/*
 * Money text: the integer part with a comma before every group of three
 * digits, the unit in front and the minus sign before the unit. Zero is "".
 */
function _M(v, unit) {
    var whole = Math.trunc(_N(v));
    if (!whole) {
        return "";
    }
    var digits = String(Math.abs(whole)).replace(/\B(?=(\d{3})+$)/g, ",");
    return (whole < 0 ? "-" : "") + (unit || "") + digits;
}

// A number from a text that may hold separators and units: "-1,234.5원" is -1234.5.
function _N(el) {
    if (typeof el === "number") {
        return el;
    }
    var text = typeof el === "string" ? el : _T(el);
    var v = Number(text.replace(/[^0-9.]/g, ""));
    if (isNaN(v)) {
        return 0;
    }
    // Subtracting keeps "-" alone at 0 rather than -0.
    return text.charAt(0) === "-" ? 0 - v : v;
}

function _IX(s, t) {
    return String(s).indexOf(t);
}

function _RIX(s, t) {
    return String(s).lastIndexOf(t);
}

/*
 * escape() leaves "+" as it is, which a form reader takes for a blank, so it
 * is encoded too.
 */
function URLEncode(s) {
    return escape(s).replace(/\+/g, "%2B");
}

function escapeAngles(text) {
    return text.replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

// A link for autoHyperLink; an address without a scheme is a web address.
function hyperLink(text) {
    var href = text.indexOf("://") >= 0 ? text : "http://" + text;
    return '<a href="' + escapeAngles(href) + '">' + escapeAngles(text) + "</a>";
}

/*
 * Plain text to HTML: "<" and ">" become entities, and every word starting
 * with http://, ftp://, www. or mms:// becomes a link that ends at a blank,
 * a line break, a tab or a quote, or at the end of the text. A link's text
 * is escaped like the rest, so no text can open a tag of its own.
 */
function autoHyperLink(con) {
    con = con == null ? "" : String(con);
    var out = "";
    var inLink = false;
    var s = 0;
    for (var i = 0; i < con.length; i++) {
        var v = con.charAt(i);
        // The word ahead, shorter near the end, so a link can start there too.
        var k = con.substr(i, 7).toLowerCase();
        if (!inLink && (k.indexOf("http://") === 0 || k.indexOf("ftp://") === 0 ||
                        k.indexOf("www.") === 0 || k.indexOf("mms://") === 0)) {
            s = i;
            inLink = true;
        }
        if (!inLink) {
            out += escapeAngles(v);
        } else if (" \r\n\t'\"".indexOf(v) >= 0 && s < i) {
            out += hyperLink(con.substring(s, i)) + v;
            inLink = false;
        }
    }
    if (inLink) {
        out += hyperLink(con.substring(s));
    }
    return out;
}

// The text for which str is HTML, with character references resolved.
function decodeHtml(str) {
    var area = document.createElement("textarea");
    area.innerHTML = str;
    return area.value;
}

function containsCharsOnly(input, chars) {
    var text = typeof input === "string" ? input : _T(input);
    for (var i = 0; i < text.length; i++) {
        if (chars.indexOf(text.charAt(i)) < 0) {
            return false;
        }
    }
    return true;
}

function isNumber(input) {
    return containsCharsOnly(input, "0123456789");
}

// Selection may start in form fields only.
function disableselect(e) {
    var event = e || window.event;
    var target = event.target || event.srcElement;
    while (target && !target.tagName) {
        target = target.parentNode;
    }
    var tag = target ? target.tagName.toLowerCase() : "";
    return tag !== "" && "input|textarea|select".indexOf(tag) >= 0;
}

function reEnable() {
    return true;
}

if (typeof document.onselectstart !== "undefined") {
    document.onselectstart = disableselect;
} else {
    document.onmousedown = disableselect;
    document.onmouseup = reEnable;
}

/*
 * The message pages' setPacket: title and date when the page has them, the
 * body with the packet's own style in the size the window leaves it, and the
 * client's keys added to the web links in the message.
 */
function showMessage(xml) {
    var p = new Packet(xml);
    var tit = $("m_tit");
    if (tit) {
        tit.style.width = (p.getV("WW") - 55) + "px";
        tit.innerHTML = p.get("p_tit");
    }
    var dt = $("m_dt");
    if (dt) {
        dt.innerHTML = p.get("p_dt");
    }
    var bdy = $("m_bdy");
    bdy.style.cssText = p.get("p_css");
    bdy.style.margin = "5px";
    bdy.style.height = (p.getV("HH") - 111) + "px";
    bdy.innerHTML = p.get("p_msg");
    // Without a scroll bar the text may use the bar's room.
    if (bdy.scrollHeight <= bdy.clientHeight) {
        bdy.style.paddingRight = (_N(bdy.style.paddingRight) + 12) + "px";
    }
    var keys = "p_rf=" + p.get("p_rf") + "&p_mac=" + p.get("p_mac") + "&p_seq=" + p.get("p_seq");
    var links = bdy.getElementsByTagName("A");
    for (var i = 0; i < links.length; i++) {
        var href = links[i].getAttribute("href");
        if (href !== null && href.indexOf("http://") >= 0) {
            links[i].setAttribute("href", href + (href.indexOf("?") >= 0 ? "&" : "?") + keys);
        }
    }
}
