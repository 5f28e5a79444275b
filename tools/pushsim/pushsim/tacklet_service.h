#pragma once

#include "pushsim/web_server.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pushsim {

// One entry of the list page's category menu.
struct TackletCategory {
    int seq = 0;
    std::string name;

    bool operator==(const TackletCategory&) const = default;
};

// One stored message as the list service hands it out.
struct TackletMessage {
    std::string packet;  // <PKT>...</PKT>
    std::string date;    // "yyyy-MM-dd HH:mm:ss", local time
    bool notice = false;

    bool operator==(const TackletMessage&) const = default;
};

// The content of the first message of the first category: a plain green
// block, easy to find on a screenshot of the viewer that shows it.
inline constexpr std::string_view kTackletMarkerHtml =
    "<div style=\"background:#00c000;width:120px;height:60px\"></div>";

// The web service the Tacklet pages and the updater talk to, over a small
// built-in set of categories and messages:
//   POST /V2.aspx            the list service (form field ps "cat_lst" or
//                            "msg_lst"), answered with JSON; OPTIONS answers
//                            cross-origin preflights;
//   GET  /appCal.aspx        a calendar page of the current month;
//   GET  /img/icon_new.gif   the new-message icon;
//   GET  /tackletSetup.aspx  the update instructions, empty unless set.
// Messages carry dates relative to the clock's local date at answer time, so
// the newest ones are always from today.
//
// The routes share the service's state, so they stay valid after the
// service object is gone. All members may be used from any thread.
class TackletService {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Page size used when a request gives none, or one that is not above 0.
    static constexpr int kDefaultPageSize = 10;
    // Larger page sizes are cut to this.
    static constexpr int kMaxPageSize = 100;

    explicit TackletService(Clock clock = std::chrono::system_clock::now);
    ~TackletService();

    TackletService(const TackletService&) = delete;
    TackletService& operator=(const TackletService&) = delete;

    // Adds the routes above to `web`, replacing routes of the same paths.
    void install(WebServer& web) const;

    // The body of /tackletSetup.aspx from now on.
    void setSetupText(std::string text);

    std::vector<TackletCategory> categories() const;
    // The messages of category `seq` in list order (newest first), dated
    // from the clock's current local date; empty for an unknown category.
    std::vector<TackletMessage> messages(int seq) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The new-message icon: a GIF image of 14 x 11 pixels, a white "N" on red.
std::string tackletNewIconGif();

}  // namespace pushsim
