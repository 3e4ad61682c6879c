/*
 * Asks the release service whether a newer build exists, shows the outcome in a dialog over the
 * game and hands an allowed address to a browser opener. Entering the tree registers the HTTP
 * client and, the first time, schedules an automatic check. While a request is out busy_ turns
 * further checks away, and on_reply clears it before reading the answer. An available update opens
 * the dialog after any check, other outcomes only after a manual one. Drawing and input take the
 * button rectangles from the same functions, so the visible buttons are the ones that react.
 */
#include "game/update_manager.hpp"

#include <cmath>
#include <sstream>
#include <vector>

#include "game/build_environment.hpp"
#include "game/game_account_bridge.hpp"
#include "kit/kit_common.hpp"
#include "kit/website.hpp"
#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "plume/json.hpp"
#include "plume/log.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"

namespace marrowby {

using plume::Color;
using plume::Rect2;
using plume::Vector2;

namespace {

// The dialog is laid out in this fixed space, and pointer positions have to arrive in the same
// space for the hit tests to match.
constexpr float VIEW_W = 1280, VIEW_H = 720;

std::string trimmed_lower(const std::string& text) { return plume::to_lower(plume::strip_edges(text)); }

// The body's lines at the body size, each paragraph filled word by word up to the width.
std::vector<std::string> wrap_body(const plume::Canvas& canvas, const std::string& text, float width, int size) {
    std::vector<std::string> lines;
    std::stringstream paragraphs(text);
    std::string paragraph;
    while (std::getline(paragraphs, paragraph)) {
        std::stringstream words(paragraph);
        std::string word, line;
        // Reading by words drops leading blanks and reduces runs of blanks to one.
        while (words >> word) {
            const std::string candidate = line.empty() ? word : line + " " + word;
            // The first word of a line is never measured, so a word wider than the panel still
            // gets a line of its own instead of looping or vanishing.
            if (!line.empty() && canvas.string_size(candidate, size).x > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
        }
        // Pushed even when empty, so a blank line in the text stays a blank line in the dialog.
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

UpdateManager::UpdateManager() {
    set_name("UpdateManager");
    add_user_signal("status_changed");
    // Above every screen and the runtime's own overlay.
    set_draw_layer(plume::OVERLAY_DRAW_LAYER + 64);
    const corvane::WebsiteSettings website =
        corvane::website_settings(BuildEnvironment::WEBSITE_BASE_URL, BuildEnvironment::API_BASE_URL);
    api_base_url = website.api_base_url;
    http_settings = website.http;
    client_version = std::string(BuildEnvironment::RELEASE_VERSION);
    if (client_version.empty()) client_version = "0.0.0";
    store_managed = BuildEnvironment::STORE_MANAGED_UPDATES;
    os_name = plume::os_name();
    std::string site = website.website_root;
    // A site that is not https leaves the allowed prefix empty, and on_allowed_site then refuses
    // every address.
    if (site.rfind("https://", 0) != 0) site.clear();
    // The closing slash ends the host name. Without it, a longer host name that merely begins with
    // the site's would pass the prefix test.
    allowed_update_site = site.empty() ? std::string() : trimmed_lower(site) + "/";
}

namespace {

// The slot is created on first use, so it does not depend on the order in which static objects are
// initialised. It is returned by reference so that ensure_program_instance can fill it.
std::shared_ptr<UpdateManager>& program_slot() {
    static std::shared_ptr<UpdateManager> slot;
    return slot;
}

}  // namespace

// Null until ensure_program_instance has run.
std::shared_ptr<UpdateManager> UpdateManager::program_instance() { return program_slot(); }

void UpdateManager::ensure_program_instance() {
    if (!program_slot()) program_slot() = std::make_shared<UpdateManager>();
}

// Can run more than once: the client is created once but registered on every entry, while started_
// keeps the automatic check from being scheduled again.
void UpdateManager::enter_tree() {
    if (!http_) {
        http_ = std::make_shared<plume::HttpClient>(http_settings);
    }
    get_tree()->add_frame_service(http_);
    if (started_) return;
    started_ = true;
    // The callbacks hold a weak pointer, so a waiting check does not keep the manager alive.
    std::weak_ptr<UpdateManager> weak = std::static_pointer_cast<UpdateManager>(self());
    get_tree()->call_deferred([weak] {
        const auto held = weak.lock();
        if (!held || !held->get_tree()) return;
        // The delay starts counting when the deferred call runs, not on entry to the tree. The
        // manager may be gone by the time it ends, hence the second lock.
        held->get_tree()->call_after(STARTUP_DELAY_SECONDS, [weak] {
            if (const auto again = weak.lock()) again->check_for_updates(false);
        });
    });
}

// An empty key means that no builds are offered for the system, and check_for_updates then stops
// before sending anything. The BSD systems share the Linux key.
std::string UpdateManager::platform_key_for(const std::string& os_name) {
    if (os_name == "Windows") return "windows";
    if (os_name == "Android") return "android";
    if (os_name == "Linux" || os_name == "FreeBSD" || os_name == "NetBSD" || os_name == "OpenBSD") return "linux";
    return "";
}

std::string UpdateManager::format_bytes(int64_t bytes) {
    if (bytes <= 0) return "SIZE UNKNOWN";
    static const char* const UNITS[] = {"B", "KB", "MB", "GB"};
    double size = double(bytes);
    size_t unit = 0;
    // Divides by 1024 until the number is below 1024 or the units run out: 1536 gives "1.5 KB",
    // while five terabytes stay "5120.0 GB".
    while (size >= 1024.0 && unit + 1 < std::size(UNITS)) {
        size /= 1024.0;
        ++unit;
    }
    // Plain bytes are printed from the integer, so 512 reads "512 B" without a decimal.
    if (unit == 0) return std::to_string(bytes) + " B";
    char text[48];
    std::snprintf(text, sizeof text, "%.1f %s", size, UNITS[unit]);
    return text;
}

// The field is set before the signal goes out, so a listener that reads the status already sees
// the new one.
void UpdateManager::set_status(const std::string& status) {
    status_ = status;
    emit_signal("status_changed", status_);
}

void UpdateManager::check_for_updates(bool manual) {
    // A call made while a request is out does nothing, so manual_ still belongs to the check whose
    // reply is awaited.
    if (busy_) return;
    platform_key_ = platform_key_for(os_name);
    if (store_managed) {
        set_status("MANAGED BY MICROSOFT STORE");
        if (manual) {
            show_message("UPDATE CHECK",
                         "This copy of Marrowby is installed through Microsoft Store. Microsoft Store manages "
                         "installation and updates for this build.",
                         false);
        }
        return;
    }
    if (platform_key_.empty()) {
        set_status("UPDATES NOT USED ON THIS PLATFORM");
        if (manual) show_message("UPDATE CHECK", status_, false);
        return;
    }
    // Trailing slashes are removed because the path added below begins with one. An address of
    // nothing but slashes counts as empty.
    std::string base = api_base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) {
        set_status("UPDATE SERVICE UNAVAILABLE");
        if (manual) show_message("UPDATE CHECK", status_, false);
        return;
    }

    // Both fields are set before the request starts, because on_reply reads manual_ and clears
    // busy_. The returns above leave busy_ false, so a later call can try again.
    busy_ = true;
    manual_ = manual;
    set_status("CHECKING FOR UPDATES...");
    int64_t id = 0;
    if (http_) {
        plume::HttpRequest request;
        // Each query value is percent-encoded, so a character such as "&" or "+" in the version
        // cannot break the query apart.
        request.url = base + "/games/releases/check?game_key=" + corvane::percent_encode(GAME_KEY) +
                      "&platform=" + corvane::percent_encode(platform_key_) +
                      "&version=" + corvane::percent_encode(client_version.empty() ? "0.0.0" : client_version);
        request.headers = {{"Accept", "application/json"}};
        std::weak_ptr<UpdateManager> weak = std::static_pointer_cast<UpdateManager>(self());
        id = http_->request(std::move(request), [weak](const plume::HttpResponse& response) {
            if (const auto held = weak.lock()) held->on_reply(response);
        });
    }
    // The id is still 0 when there is no client, as before the first entry to a tree, and a 0 from
    // request() is treated the same way. busy_ has to be cleared here, or every later check would
    // stop at the first line.
    if (id == 0) {
        busy_ = false;
        set_status("UPDATE CHECK FAILED");
        if (manual) show_message("UPDATE CHECK", "Could not contact the CORVANE update service.", false);
    }
}

void UpdateManager::on_reply(const plume::HttpResponse& response) {
    // Cleared before any test, so each way out of this function allows another check.
    busy_ = false;
    const bool manual = manual_;
    if (!response.completed() || response.status != 200) {
        set_status("UPDATE CHECK FAILED");
        if (manual)
            show_message("UPDATE CHECK", plume::fmt("CORVANE returned update status %d.", response.status), false);
        return;
    }
    const plume::Variant parsed = plume::json_parse_value(response.body);
    // Only a real boolean true counts: the text "true" or the number 1 is treated as an invalid
    // response, and so is a body that is not a JSON object.
    const plume::Variant ok = parsed.is_dictionary() ? parsed.as_dictionary().get("ok", false) : plume::Variant(false);
    if (!(ok.is_bool() && ok.as_bool())) {
        set_status("UPDATE CHECK FAILED");
        if (manual) show_message("UPDATE CHECK", "The update response was not valid.", false);
        return;
    }
    const plume::Dictionary reply = parsed.as_dictionary();
    // The reply fields change only after the response has passed the tests above, so a failed
    // check leaves the addresses and version of the last good one in place.
    last_reply_ = reply;
    latest_version_ = reply.get_string("latest_version");
    download_url_ = reply.get_string("download_url");
    release_url_ = reply.get_string("release_url");
    update_available_ = reply.get_bool("update_available");
    const bool available = reply.get_bool("available");
    const std::string channel = plume::to_upper(reply.get_string("channel"));

    // Two flags decide the case: `available` says that a build is published and `update_available`
    // that it is an update for this client. Without a published build the second branch runs
    // whatever the other flag says, so the last branch means that a build exists but is no update.
    if (update_available_ && available) {
        set_status(plume::fmt("UPDATE %s AVAILABLE", latest_version_));
        std::string body = plume::fmt("Current: v%s\nLatest: v%s\n%s build \u2022 %s", client_version, latest_version_,
                                      channel, format_bytes(reply.get_int("size_bytes")));
        if (platform_key_ == "windows") {
            body += reply.get_bool("windows_signed") ? "\nWindows signature: VERIFIED"
                                                     : "\nWindows signature: NOT VERIFIED";
        }
        // Shown after an automatic check as well, and the only message that offers the download
        // button.
        show_message("MARROWBY UPDATE AVAILABLE", body, true);
    } else if (!available) {
        set_status("NO VERIFIED UPDATE BUILD");
        if (manual) {
            show_message("UPDATE CHECK",
                         plume::fmt("No verified %s build is currently published for this %s channel.",
                                    plume::to_upper(platform_key_), channel),
                         false);
        }
    } else {
        set_status(plume::fmt("UP TO DATE \u2022 v%s", client_version));
        if (manual) show_message("UPDATE CHECK", status_, false);
    }
}

bool UpdateManager::on_allowed_site(const std::string& url) const {
    const std::string site = trimmed_lower(allowed_update_site);
    // The search is pinned to position 0, which makes it a starts-with test. The emptiness test
    // must come first: back() needs a character, and an empty prefix would match every address.
    return !site.empty() && site.back() == '/' && trimmed_lower(url).rfind(site, 0) == 0;
}

// The address goes to the browser as given; only its trimmed, lower-cased form is compared.
void UpdateManager::open_update() {
    // The direct download is preferred and the release page is the second choice. If neither lies
    // on the allowed site, the button does nothing.
    const std::string* url = on_allowed_site(download_url_)  ? &download_url_
                             : on_allowed_site(release_url_) ? &release_url_
                                                             : nullptr;
    if (!url) return;
    // An opener set on this object wins over the account's one. The account is held weakly and may
    // be gone, in which case only the log line remains.
    if (opener) {
        opener(*url);
    } else if (const auto account = account_.lock(); account && account->url_opener) {
        account->url_opener(*url);
    } else {
        plume::print_error("Marrowby update address not opened: no browser opener is set.");
    }
}

// ---- the dialog ----

void UpdateManager::show_message(const std::string& title, const std::string& body, bool offer_download) {
    dialog_ = Dialog{title, body, offer_download};
    queue_redraw();
}

void UpdateManager::close_dialog() {
    dialog_.reset();
    queue_redraw();
}

Rect2 UpdateManager::panel_rect() { return Rect2((VIEW_W - PANEL_W) / 2, (VIEW_H - PANEL_H) / 2, PANEL_W, PANEL_H); }

// The two buttons are centred as one row, so this x is the left edge of the whole row and the
// close button's place follows from it.
Rect2 UpdateManager::download_button_rect() const {
    const Rect2 panel = panel_rect();
    const float row_w = DOWNLOAD_W + BUTTON_GAP + CLOSE_W;
    const float x = panel.position.x + (PANEL_W - row_w) / 2;
    return Rect2(x, panel.end().y - MARGIN_Y - BUTTON_H, DOWNLOAD_W, BUTTON_H);
}

// Sits to the right of the download button when that one is offered, and is centred alone
// otherwise.
Rect2 UpdateManager::close_button_rect() const {
    const Rect2 panel = panel_rect();
    const float y = panel.end().y - MARGIN_Y - BUTTON_H;
    if (dialog_ && dialog_->offer_download) {
        const Rect2 download = download_button_rect();
        return Rect2(download.end().x + BUTTON_GAP, y, CLOSE_W, BUTTON_H);
    }
    return Rect2(panel.position.x + (PANEL_W - CLOSE_W) / 2, y, CLOSE_W, BUTTON_H);
}

// Mouse and touch are reduced to one released point. Buttons react to the release, not the press,
// and a release elsewhere leaves the dialog open.
void UpdateManager::input(const plume::InputEvent& event) {
    if (!dialog_) return;
    std::optional<Vector2> released;
    if (const auto* button = std::get_if<plume::MouseButtonEvent>(&event)) {
        if (button->button == plume::MOUSE_BUTTON_LEFT && !button->pressed) released = button->position;
    } else if (const auto* touch = std::get_if<plume::TouchEvent>(&event)) {
        if (!touch->pressed) released = touch->position;
    }
    if (!released) return;
    // The download rectangle can be worked out even when the button is not drawn, so the flag has
    // to be tested first. Opening the address does not close the dialog.
    if (dialog_->offer_download && download_button_rect().has_point(*released)) {
        open_update();
    } else if (close_button_rect().has_point(*released)) {
        close_dialog();
    }
}

void UpdateManager::draw(plume::Canvas& canvas) {
    if (!dialog_) return;
    const Color text = Color::from_hex("#e4e8de");
    canvas.begin_cover();
    canvas.draw_rect(Rect2(0, 0, VIEW_W, VIEW_H), Color(0, 0, 0, 0.72f));
    const Rect2 panel = panel_rect();
    canvas.begin_group();
    canvas.draw_rect(panel, Color::from_hex("#0e171b"));
    canvas.draw_rect(panel, Color::from_hex("#70d6c4"), false, 3.0f);
    canvas.end_group();

    const float inner_x = panel.position.x + MARGIN_X, inner_w = PANEL_W - 2 * MARGIN_X;
    const float top = panel.position.y + MARGIN_Y;
    const float title_h = canvas.font_ascent(int(TITLE_SIZE)) + 6;
    canvas.draw_string({inner_x, top + canvas.font_ascent(int(TITLE_SIZE))}, dialog_->title, int(TITLE_SIZE),
                       Color::from_hex("#dfe970"), plume::TextAlign::CENTER, inner_w, inner_w);

    const float body_top = top + title_h + GAP;
    // The body gets the space between the title and the button row, with one GAP at each end.
    const float body_bottom = panel.end().y - MARGIN_Y - BUTTON_H - GAP;
    const int body_size = int(BODY_SIZE);
    const float line_h = body_size * 1.35f;
    std::vector<std::string> lines = wrap_body(canvas, dialog_->body, inner_w, body_size);
    // At least one line is kept. Taking the maximum before the cast matters, since converting a
    // negative real to size_t is undefined.
    const size_t fit = size_t(std::max(1.0f, std::floor((body_bottom - body_top) / line_h)));
    if (lines.size() > fit) lines.resize(fit);
    const float block_h = line_h * float(lines.size());
    // Centres the block in the free height: 100 units with three lines of 20 leave 20 above and
    // below. The ascent is added because text is placed by its baseline, not its top.
    float baseline = body_top + (body_bottom - body_top - block_h) / 2 + canvas.font_ascent(body_size);
    for (const std::string& line : lines) {
        canvas.draw_string({inner_x, baseline}, line, body_size, text, plume::TextAlign::CENTER, inner_w, inner_w);
        baseline += line_h;
    }

    const auto button = [&](Rect2 r, const char* label) {
        canvas.begin_group();
        canvas.draw_rect(r, Color::from_hex("#1c2b30"));
        canvas.draw_rect(r, Color::from_hex("#70d6c4"), false, 2.0f);
        // The baseline lies 7 below the middle of the button, which brings the size 18 label close
        // to its vertical centre.
        canvas.draw_string({r.position.x, r.position.y + r.size.y / 2 + 7}, label, 18, text, plume::TextAlign::CENTER,
                           r.size.x, r.size.x - 16);
        canvas.end_group();
    };
    if (dialog_->offer_download) button(download_button_rect(), "DOWNLOAD UPDATE");
    // The same button closes both kinds of dialog; only its label and place depend on the offer.
    button(close_button_rect(), dialog_->offer_download ? "LATER" : "CLOSE");
}

}  // namespace marrowby
