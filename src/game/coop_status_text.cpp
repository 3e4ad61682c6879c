// Refusals arrive as the service's codes ("LOBBY_NOT_FOUND") or as the transports' texts for a log
// ("MARROWBY DEDICATED SERVER CONNECTION FAILED: ..."); a player is shown what they mean. The
// first rule whose mark the status holds wins, codes before the transport texts around them.
#include "game/coop_status_text.hpp"

#include <cctype>

namespace marrowby {

namespace {

// Views into string literals, so a rule owns no text and the table can be constexpr.
struct Rule {
    // Matched as a substring of the upper-cased status; a lower-case letter here would keep the
    // rule from ever matching.
    std::string_view mark;  // upper case
    std::string_view shown;
};

// Order decides when a status holds several marks. "DEDICATED SERVER CONNECTION FAILED:
// SERVER_DRAINING" contains two, and the draining rule stands earlier, so the player reads about
// the update and not about a lost server. Marks ending in an underscore cover a whole family of
// codes: "TICKET_" catches any code that starts that way. Put a new narrow mark ahead of a broader
// one that would also match it.
constexpr Rule RULES[] = {
    {"LOBBY_NOT_FOUND", "NO LOBBY HAS THAT CODE // CHECK THE CODE AND TRY AGAIN"},
    {"LOBBY_FULL", "THIS LOBBY IS FULL OR UPDATING. CHOOSE ANOTHER LOBBY."},
    {"LOBBY_CAPACITY_REACHED", "THIS LOBBY IS FULL OR UPDATING. CHOOSE ANOTHER LOBBY."},
    {"NOT_A_LOBBY_MEMBER", "YOU ARE NO LONGER IN THAT LOBBY // JOIN IT AGAIN"},
    {"SERVER_DRAINING", "THE GAME IS UPDATING. REJOIN IN A MOMENT."},
    {"NO_GAME_SERVER_AVAILABLE", "NO GAME SERVER IS FREE RIGHT NOW // TRY AGAIN IN A MOMENT"},
    {"DUPLICATE_ADMISSION", "THIS ACCOUNT IS ALREADY PLAYING IN ANOTHER WINDOW"},
    {"TICKET_", "THIS ADMISSION IS NO LONGER AVAILABLE. REJOIN THE LOBBY."},
    {"ALLOCATION_", "THIS ADMISSION IS NO LONGER AVAILABLE. REJOIN THE LOBBY."},
    {"UNKNOWN_ALLOCATION", "THIS ADMISSION IS NO LONGER AVAILABLE. REJOIN THE LOBBY."},
    {"ADMISSION_REQUEST_", "YOUR LOBBY ADMISSION COULD NOT BE CHECKED. REJOIN THROUGH MULTIPLAYER."},
    {"ADMISSION_HTTP_", "YOUR LOBBY ADMISSION COULD NOT BE CHECKED. REJOIN THROUGH MULTIPLAYER."},
    {"ADMISSION_UNAVAILABLE", "YOUR LOBBY ADMISSION COULD NOT BE CHECKED. REJOIN THROUGH MULTIPLAYER."},
    {"ADMISSION_SERVICE_UNCONFIGURED", "YOUR LOBBY ADMISSION COULD NOT BE CHECKED. REJOIN THROUGH MULTIPLAYER."},
    {"ADMISSION REJECTED", "YOUR LOBBY ADMISSION WAS REJECTED. REJOIN WITH YOUR CORVANE ACCOUNT."},
    {"INVALID_PROFILE", "THAT LOADOUT COULD NOT BE SAVED // CHOOSE YOUR OFFICER AGAIN"},
    {"INVALID_USERNAME", "THAT CALLSIGN CANNOT BE USED // REROLL IT AND TRY AGAIN"},
    {"INVALID_LOBBY_ID", "NO LOBBY HAS THAT CODE // CHECK THE CODE AND TRY AGAIN"},
    {"COULD NOT REACH THE WEBSITE", "CANNOT REACH THE CORVANE SERVICE // CHECK YOUR CONNECTION AND TRY AGAIN"},
    {"REQUEST FAILED: ", "CANNOT REACH THE CORVANE SERVICE // CHECK YOUR CONNECTION AND TRY AGAIN"},
    {"LOBBY REQUEST FAILED (HTTP", "THE CORVANE SERVICE DID NOT ANSWER // TRY AGAIN IN A MOMENT"},
    {"LOBBY REQUEST WAS REJECTED", "THE CORVANE SERVICE REFUSED THAT REQUEST // TRY AGAIN"},
    {"LOBBY RESPONSE DID NOT INCLUDE", "THE CORVANE SERVICE SENT NO LOBBY // TRY AGAIN"},
    {"ALLOCATION FAILED", "NO GAME SERVER COULD BE REQUESTED // TRY AGAIN IN A MOMENT"},
    {"DEDICATED SERVER CONNECTION FAILED", "LOST THE GAME SERVER // LEAVE THE LOBBY AND JOIN AGAIN"},
    {"UNSUPPORTED MARROWBY", "THIS GAME BUILD CANNOT DO THAT ONLINE // UPDATE THE GAME"},
};

// The client's own refusals, already in words.
constexpr std::string_view REFUSALS[] = {
    "ENTER AT LEAST 4 CHARACTERS",
    "LOBBY CODE UNAVAILABLE",
    "ALL JOINED PLAYERS MUST BE READY",
    "LINK CORVANE ACCOUNT BEFORE MULTIPLAYER",
    "SIGN IN TO CORVANE BEFORE MULTIPLAYER",
    "MULTIPLAYER ACCOUNT/SESSION UNAVAILABLE",
    "DID NOT CONFIRM",
    "CHOOSE YOUR OFFICER + LOADOUT FIRST",
    "LEAVE LOBBY BEFORE SWITCHING SERVER",
};

std::string upper(std::string_view text) {
    std::string out(text);
    // std::toupper is undefined for negative values other than EOF, and a plain char may be
    // negative, hence the cast to unsigned char. Each byte is changed in place, so the length
    // stays the same.
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

CoopStatus coop_status_for_player(std::string_view status) {
    // Used for matching only. Texts that are passed through come from status itself and keep their
    // own casing.
    const std::string key = upper(status);
    // The ready text ends in the protocol's name, which is the developers' business.
    if (key.starts_with("MULTIPLAYER READY")) return {"MULTIPLAYER READY", false};
    // find accepts the mark at any position, so a code is recognised inside a longer sentence or
    // after a prefix.
    for (const Rule& rule : RULES)
        if (key.find(rule.mark) != std::string::npos) return {std::string(rule.shown), true};
    // Tried only after every rule has failed. These texts already make sense to a player, so the
    // words stay and only the warning flag is added.
    for (std::string_view refusal : REFUSALS)
        if (key.find(refusal) != std::string::npos) return {std::string(status), true};
    // Progress messages end here, and so does an empty status, since no mark can be found in it.
    return {std::string(status), false};
}

}  // namespace marrowby
