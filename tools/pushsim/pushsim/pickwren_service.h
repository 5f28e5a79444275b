#pragma once

#include "pushsim/web_server.h"

namespace pushsim {

// The operator's web pages that the Pickwren program shows and names:
//   GET /pc/p00.aspx        the main page behind the login reply's URL: it
//                           shows the client's p_seq and the messages handed
//                           to msg_show, and asks for a program start;
//   GET /pc/pc.js.aspx      the operator's page script;
//   GET /pc/images/memo_11.png, memo_12.png, memo_13.png
//                           the title bar's left end, fill and close button;
//   GET /setup/U001.aspx    the update address handed to the updater;
//   GET /pc/seen.aspx       where the main page reports the number it shows
//                           (?p_seq=n), answered 204 with no body.
// Adds these routes to `web`, replacing routes of the same paths.
void installPickwrenService(WebServer& web);

}  // namespace pushsim
