// The visible side of the cloud save: the status button's text, the dialog's buttons and message
// for each choice, the actions behind them, and the overlay that draws and presses them.
#include <algorithm>

#include "kit/account_client.hpp"
#include "kit/cloud_save_client.hpp"
#include "kit/file_bundle.hpp"
#include "plume/canvas.hpp"
#include "plume/input.hpp"
#include "plume/main_loop.hpp"
#include "plume/os.hpp"
#include "plume/text.hpp"

namespace corvane {

namespace {

// Matching is case-sensitive, so update_button_text finds "Connection" but would not match
// "connection".
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool is_https(const std::string& url) { return url.starts_with("https://"); }

// Returns nullptr for an empty or unknown choice. dialog_message relies on that to fall back to
// the status text, so a new choice value needs its own branch here to get a message.
const char* choice_message(const std::string& choice) {
    if (choice == "switch_cloud")
        return "This device contains another account's progress. Load this account's cloud save to continue. The "
               "device copy will be backed up separately.";
    if (choice == "switch_empty")
        return "This account has no cloud save yet. Start a fresh save for this account. The other account's device "
               "progress will be backed up separately.";
    if (choice == "switch_guest")
        return "You are signed out. Start a fresh guest save to play without changing the previous account's "
               "progress. Its device copy will be backed up separately.";
    if (choice == "claim_guest")
        return "This account has no cloud save yet. Keep this device's guest progress as your account save? A "
               "separate guest backup is kept first.";
    if (choice == "conflict")
        return "Your device and cloud contain different progress. Choose one complete save. Cloud ends the current "
               "run and reloads the game; Device replaces the cloud copy. Both copies are backed up first.";
    if (choice == "recover")
        return "The device save could not be read. You can load your cloud backup and reload the game. The original "
               "device files will be preserved first.";
    return nullptr;
}

}  // namespace

// ---- the client's side ----

void CorvaneCloudSaveClient::update_button_text() {
    // This is the label when no status wording below matches. A pending choice outranks the guest
    // hint, so a guest with a conflict reads "Cloud: choose".
    std::string text = !choice_.empty() ? "Cloud: choose" : owner_ == "guest" ? "Cloud: sign in" : "Cloud save";
    // The label is derived from words inside the status text, so rewording a status can change the
    // button. A match replaces the base label even while a choice is pending: choice "conflict"
    // with a status containing "timed out" shows "Cloud: offline". The tests run in order and the
    // first match wins.
    if (contains(status_, "up to date") || contains(status_, "backed up")) text = "Cloud: saved";
    else if (contains(status_, "unavailable") || contains(status_, "Connection") || contains(status_, "timed out"))
        text = "Cloud: offline";
    else if (contains(status_, "backing up")) text = "Cloud: saving";
    button_text_ = text;
    if (overlay_) overlay_->queue_redraw();
}

// Builds the list afresh from the current state on each call, in display order. The overlay uses
// it for both drawing and hit testing, so the two agree as long as the state does not change in
// between. For a linked account in "conflict", with files in remote_ and a device save it owns,
// the result is cloud, device, later.
std::vector<CorvaneCloudSaveClient::DialogButton> CorvaneCloudSaveClient::dialog_buttons() const {
    const std::shared_ptr<CorvaneAccountClient> account = account_.lock();
    const bool linked = account && account->is_linked();
    // A missing "files" entry, one of another type and an empty dictionary all count as no cloud
    // save.
    const bool remote_has_files = remote_.get("files").is_dictionary() && !remote_.get("files").as_dictionary().empty();
    std::vector<DialogButton> buttons;
    // After signing out, the cloud copy is not offered even if remote_ still holds files.
    if (remote_has_files && choice_ != "switch_guest") buttons.push_back({"cloud", "Use cloud & reload"});
    // The device save may be kept if it belongs to a guest or to the current owner. Another
    // account's progress would otherwise be claimed by this one. keep_device_save repeats both
    // conditions.
    if ((choice_ == "conflict" || choice_ == "claim_guest") && (device_owner_ == "guest" || device_owner_ == owner_))
        buttons.push_back({"device", "Keep this device save"});
    if (choice_ == "switch_empty" || choice_ == "switch_guest") buttons.push_back({"fresh", "Start a fresh save"});
    buttons.push_back({"later", choice_.empty() ? "Close" : "Later"});
    if (!linked) buttons.push_back({"link", "Link CORVANE account"});
    // Needs an account object as well as an https URL, so an unlinked client without an account
    // gets the link button alone.
    if (!linked && account && is_https(account->approval_url)) buttons.push_back({"approval", "Open approval page"});
    return buttons;
}

std::string CorvaneCloudSaveClient::dialog_message() const {
    const std::shared_ptr<CorvaneAccountClient> account = account_.lock();
    std::string message;
    // Pairing instructions come first, ahead of the pending choice, but need both a request made
    // from this dialog and a code that has arrived. Until the code is there, the choice or the
    // status stays visible.
    if (link_requested_ && account && !account->pair_code.empty())
        message = "Approve account code " + account->pair_code +
                  " on the CORVANE website. Return here after approving to check your cloud save.";
    else if (const char* text = choice_message(choice_)) message = text;
    else message = status_ + ".";
    // Appended to whichever message was picked. The two line breaks become an empty line in wrap,
    // which also makes the panel taller.
    if (ownership_pause_) message += "\n\nPlay is paused until the correct save is loaded.";
    return message;
}

void CorvaneCloudSaveClient::show_dialog() {
    dialog_open_ = true;
    if (overlay_) overlay_->queue_redraw();
}

// Clears the request flag together with the open flag. Closing leaves choice_ and the ownership
// pause as they are, so "Later" hides the question without answering it or resuming play.
void CorvaneCloudSaveClient::close_dialog() {
    dialog_open_ = false;
    dialog_requested_ = false;
    if (overlay_) overlay_->queue_redraw();
}

// Runs the action string of a button from dialog_buttons. Conditions are tested again here because
// the state may have moved on since the list was built; an unknown action does nothing.
void CorvaneCloudSaveClient::on_dialog_action(const std::string& action) {
    const std::shared_ptr<CorvaneAccountClient> account = account_.lock();
    if (action == "link") {
        if (!account) return;
        link_requested_ = true;
        account->begin_pairing();
        set_status("Account link: checking the website");
    } else if (action == "approval") {
        // The cast gives null both for a missing account and for an account client of another
        // kind, so the single test on browser also covers the use of account after it.
        auto* browser = dynamic_cast<CorvaneBrowserAccountClient*>(account.get());
        if (browser && is_https(account->approval_url)) browser->open_approval_page();
    } else if (action == "later") {
        close_dialog();
    } else if (action == "cloud") {
        if (is_valid_bundle(remote_, game_key_, files_)) restore_and_reload(remote_, owner_, remote_revision_);
    } else if (action == "fresh") {
        // An empty file dictionary makes commit_files delete the current save files, which is what
        // starts the game afresh. The choice is checked again so that this cannot wipe the device
        // save in any other state.
        if (choice_ == "switch_empty" || choice_ == "switch_guest")
            restore_and_reload(make_bundle(game_key_, plume::Dictionary()), owner_, remote_revision_);
    } else if (action == "device") {
        keep_device_save();
    }
}

// ---- the overlay ----

namespace {

constexpr float BUTTON_W = 190.0f, BUTTON_H = 40.0f, MARGIN = 16.0f;
// dialog_rect, dialog_button_rects and draw all compute the layout from these values, so text and
// buttons stay aligned only while the three use the same ones.
constexpr float DIALOG_W = 620.0f, PAD = 24.0f, ROW_H = 44.0f, ROW_GAP = 10.0f, LINE_H = 24.0f;
constexpr int TITLE_SIZE = 26, TEXT_SIZE = 18, BUTTON_TEXT = 18;

const plume::Color PANEL{0.09f, 0.11f, 0.15f, 0.96f};
const plume::Color EDGE{0.45f, 0.62f, 0.85f, 1.0f};
const plume::Color BUTTON{0.18f, 0.26f, 0.38f, 1.0f};
const plume::Color TEXT{0.94f, 0.95f, 0.97f, 1.0f};
const plume::Color SHADE{0.0f, 0.0f, 0.0f, 0.55f};

// Greedy word wrap by measured width; line breaks in the text are kept.
std::vector<std::string> wrap(const std::string& text, int size, float width) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The test is <= so that an empty text, or the end after a final line break, still yields one
    // empty line. "a\n\nb" gives "a", "" and "b".
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string paragraph = text.substr(start, end - start);
        std::string line;
        size_t at = 0;
        while (at <= paragraph.size()) {
            size_t space = paragraph.find(' ', at);
            // The last word has no space after it, so it runs to the end of the paragraph. Setting
            // at to space + 1 then ends the loop.
            if (space == std::string::npos) space = paragraph.size();
            const std::string word = paragraph.substr(at, space - at);
            const std::string candidate = line.empty() ? word : line + " " + word;
            const float w = plume::string_size(candidate, size).x;
            // A word is moved down only if the line already holds something. A single word wider
            // than the limit therefore gets a line to itself and is not split.
            if (!line.empty() && w > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            at = space + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

float message_height(size_t lines) { return static_cast<float>(lines) * LINE_H; }

}  // namespace

CorvaneCloudSaveOverlay::CorvaneCloudSaveOverlay(CorvaneCloudSaveClient& client)
    : LayerNode("CloudSaveOverlay", DRAW_LAYER), client_(client) {}

plume::Rect2 CorvaneCloudSaveOverlay::button_rect() const {
    return {plume::LOGICAL_SIZE.x - BUTTON_W - MARGIN, MARGIN, BUTTON_W, BUTTON_H};
}

plume::Rect2 CorvaneCloudSaveOverlay::dialog_rect() const {
    const size_t lines = wrap(client_.dialog_message(), TEXT_SIZE, DIALOG_W - 2 * PAD).size();
    const size_t buttons = client_.dialog_buttons().size();
    // The terms are top padding, 36 for the title, the message, a gap, the button rows and bottom
    // padding. The last row has no gap below it, hence the minus ROW_GAP. Three lines and two
    // buttons give 24 + 36 + 72 + 24 + 98 + 24 = 278.
    const float h = PAD + 36.0f + message_height(lines) + PAD + buttons * (ROW_H + ROW_GAP) - ROW_GAP + PAD;
    return {(plume::LOGICAL_SIZE.x - DIALOG_W) / 2, (plume::LOGICAL_SIZE.y - h) / 2, DIALOG_W, h};
}

std::vector<std::pair<CorvaneCloudSaveClient::DialogButton, plume::Rect2>>
CorvaneCloudSaveOverlay::dialog_button_rects() const {
    std::vector<std::pair<CorvaneCloudSaveClient::DialogButton, plume::Rect2>> out;
    const plume::Rect2 panel = dialog_rect();
    const auto buttons = client_.dialog_buttons();
    // Rows are placed upwards from the bottom edge. In a 278-high panel with two buttons the first
    // row starts at 278 - 24 - 98 = 156, which is exactly one PAD below three lines of text.
    float y = panel.position.y + panel.size.y - PAD - (buttons.size() * (ROW_H + ROW_GAP) - ROW_GAP);
    for (const auto& button : buttons) {
        out.push_back({button, {panel.position.x + PAD, y, panel.size.x - 2 * PAD, ROW_H}});
        y += ROW_H + ROW_GAP;
    }
    return out;
}

void CorvaneCloudSaveOverlay::draw(plume::Canvas& canvas) {
    canvas.begin_cover();
    const plume::Rect2 button = button_rect();
    canvas.begin_group();
    canvas.draw_rect(button, BUTTON);
    canvas.draw_rect(button, EDGE, false, 2.0f);
    canvas.draw_string({button.position.x, button.position.y + 27.0f}, client_.button_text(), BUTTON_TEXT, TEXT,
                       plume::TextAlign::CENTER, button.size.x, button.size.x - 12.0f);
    canvas.end_group();
    // The status button is drawn in either state; everything after this belongs to the open
    // dialog. The shade comes next, so it also dims the button.
    if (!client_.dialog_open()) return;

    canvas.draw_rect({{0, 0}, plume::LOGICAL_SIZE}, SHADE);
    const plume::Rect2 panel = dialog_rect();
    canvas.begin_group();
    canvas.draw_rect(panel, PANEL);
    canvas.draw_rect(panel, EDGE, false, 2.0f);
    float y = panel.position.y + PAD + 26.0f;
    canvas.draw_string({panel.position.x, y}, "Your saved progress", TITLE_SIZE, TEXT, plume::TextAlign::CENTER,
                       panel.size.x);
    y += 10.0f + LINE_H;
    for (const std::string& line : wrap(client_.dialog_message(), TEXT_SIZE, panel.size.x - 2 * PAD)) {
        // An empty line draws nothing but still moves y down, which keeps the paragraph gap and
        // the height that dialog_rect counted.
        if (!line.empty())
            canvas.draw_string({panel.position.x + PAD, y}, line, TEXT_SIZE, TEXT, plume::TextAlign::LEFT, -1.0f,
                               panel.size.x - 2 * PAD);
        y += LINE_H;
    }
    for (const auto& [choice, rect] : dialog_button_rects()) {
        canvas.begin_group();
        canvas.draw_rect(rect, BUTTON);
        canvas.draw_string({rect.position.x, rect.position.y + 29.0f}, choice.label, BUTTON_TEXT, TEXT,
                           plume::TextAlign::CENTER, rect.size.x, rect.size.x - 12.0f);
        canvas.end_group();
    }
    canvas.end_group();
}

// Acts on a finished click or tap and returns true if the overlay used it. input calls this for
// releases.
bool CorvaneCloudSaveOverlay::press(plume::Vector2 point) {
    if (client_.dialog_open()) {
        // The list is a copy made before the action runs. An action may change the choice or close
        // the dialog, so the loop returns at once and does not test the old rectangles against the
        // new state.
        for (const auto& [button, rect] : dialog_button_rects()) {
            if (rect.has_point(point)) {
                client_.on_dialog_action(button.action);
                return true;
            }
        }
        return true;  // the dialog is modal: presses elsewhere do not reach the game
    }
    if (button_rect().has_point(point)) {
        client_.show_dialog();
        return true;
    }
    return false;
}

// Mouse, touch and key events end in one handled flag. A press is claimed if it lands on the
// status button or the dialog is open, so the game does not see half of a click.
void CorvaneCloudSaveOverlay::input(const plume::InputEvent& event) {
    bool handled = false;
    if (const auto* mouse = std::get_if<plume::MouseButtonEvent>(&event)) {
        if (mouse->button == plume::MOUSE_BUTTON_LEFT) {
            // Both halves of a press over the overlay are kept from the game; the release acts.
            if (!mouse->pressed) handled = press(mouse->position);
            else handled = client_.dialog_open() || button_rect().has_point(mouse->position);
        }
    } else if (const auto* touch = std::get_if<plume::TouchEvent>(&event)) {
        if (!touch->pressed) handled = press(touch->position);
        else handled = client_.dialog_open() || button_rect().has_point(touch->position);
    } else if (const auto* key = std::get_if<plume::KeyEvent>(&event)) {
        // Escape does the same as "Later". While the dialog is open, the other key events are
        // swallowed too, so typing does not steer the game behind it.
        if (client_.dialog_open() && key->pressed && key->key == plume::Key::Escape) {
            client_.close_dialog();
            handled = true;
        } else {
            handled = client_.dialog_open();
        }
    }
    // Without a tree there is nobody to tell, and the event is simply left unmarked.
    if (handled && get_tree()) get_tree()->set_input_as_handled();
}

}  // namespace corvane
