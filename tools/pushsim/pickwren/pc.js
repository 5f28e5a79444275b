/*
 * The operator's page script, served as /pc/pc.js.aspx. The program's own
 * pages load it after their scripts; the operator's pages load it alone.
 */
var PC = {
    // The value of the first element `name` of a packet text, "" without one.
    tag: function (xml, name) {
        var found = new RegExp("<" + name + ">([\\s\\S]*?)</" + name + ">").exec(xml);
        return found ? found[1] : "";
    },

    // The packet of the window showing the page; "" outside the program.
    packet: function () {
        var host = window.external;
        return host && typeof host.CallPacket !== "undefined" ? String(host.CallPacket()) : "";
    },

    // Sends a command packet made of the fields, in their order.
    send: function (fields) {
        var xml = "<PKT><GBN>0</GBN>";
        for (var name in fields) {
            xml += "<" + name + ">" + fields[name] + "</" + name + ">";
        }
        var host = window.external;
        if (host && typeof host.JSPacket !== "undefined") {
            host.JSPacket(xml + "</PKT>");
        }
    }
};

// The program's alert page has a close button but leaves its function to this
// script: closing the alert cancels it.
if (typeof window.on_cancel === "undefined") {
    window.on_cancel = function () {
        PC.send({ CMD: 5 });
    };
}
