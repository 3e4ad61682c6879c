// The co-op status line in a player's words: the service's and the server's codes and the
// transports' log texts become what happened and what to do; the client's own texts pass through.
#include <gtest/gtest.h>

#include "game/coop_status_text.hpp"

namespace {

using marrowby::coop_status_for_player;

// Both tests feed raw status texts to coop_status_for_player and compare the wording it returns
// and its refusal flag. The first table holds codes and failure texts that must be reworded, and
// each of them must be flagged. The second holds texts that keep their wording, apart from one
// that is shortened, with the expected flag stated per row. The checks do not stop the loop, and
// each failure prints the raw text, so one run shows every broken row.
TEST(CoopStatusText, RefusalsAndFailuresReadAsWhatToDo) {
    struct Case {
        const char* raw;
        const char* shown;
    };
    // Several inputs may share one answer: the short lower-case code and the long capacity code
    // inside a rejection text both give the full-lobby line. Where a prefix is the same, as in the
    // rows starting with the server connection failure, the part after the colon decides the
    // answer.
    const Case cases[] = {
        {"LOBBY_NOT_FOUND", "NO LOBBY HAS THAT CODE // CHECK THE CODE AND TRY AGAIN"},
        {"lobby_full", "THIS LOBBY IS FULL OR UPDATING. CHOOSE ANOTHER LOBBY."},
        {"MARROWBY SERVER ADMISSION REJECTED: ADMISSION_REJECTED:MARROWBY_LOBBY_CAPACITY_REACHED",
         "THIS LOBBY IS FULL OR UPDATING. CHOOSE ANOTHER LOBBY."},
        {"MARROWBY LOBBY REQUEST COULD NOT REACH THE WEBSITE.",
         "CANNOT REACH THE CORVANE SERVICE // CHECK YOUR CONNECTION AND TRY AGAIN"},
        {"WEB LOBBY REQUEST FAILED: NETWORKERROR",
         "CANNOT REACH THE CORVANE SERVICE // CHECK YOUR CONNECTION AND TRY AGAIN"},
        {"MARROWBY LOBBY REQUEST FAILED (HTTP 502).", "THE CORVANE SERVICE DID NOT ANSWER // TRY AGAIN IN A MOMENT"},
        // The code inside a transport's text wins over the text around it.
        {"MARROWBY DEDICATED SERVER CONNECTION FAILED: NO_GAME_SERVER_AVAILABLE",
         "NO GAME SERVER IS FREE RIGHT NOW // TRY AGAIN IN A MOMENT"},
        {"MARROWBY DEDICATED SERVER CONNECTION FAILED: TIMEOUT",
         "LOST THE GAME SERVER // LEAVE THE LOBBY AND JOIN AGAIN"},
        {"MARROWBY SERVER ADMISSION REJECTED: SERVER_DRAINING", "THE GAME IS UPDATING. REJOIN IN A MOMENT."},
        {"MARROWBY SERVER ADMISSION REJECTED: TICKET_EXPIRED",
         "THIS ADMISSION IS NO LONGER AVAILABLE. REJOIN THE LOBBY."},
        {"MARROWBY SERVER ADMISSION REJECTED: ADMISSION_HTTP_0",
         "YOUR LOBBY ADMISSION COULD NOT BE CHECKED. REJOIN THROUGH MULTIPLAYER."},
        {"MARROWBY DEDICATED-SERVER ALLOCATION FAILED (3).",
         "NO GAME SERVER COULD BE REQUESTED // TRY AGAIN IN A MOMENT"},
    };
    for (const Case& c : cases) {
        const auto shown = coop_status_for_player(c.raw);
        EXPECT_EQ(shown.text, c.shown) << c.raw;
        // No flag column is needed, as every row here must count as a refusal.
        EXPECT_TRUE(shown.refusal) << c.raw;
    }
}

// Wording alone cannot settle these cases, since an unchanged text may or may not be a refusal, so
// the flag is part of each row.
TEST(CoopStatusText, TheClientsOwnTextsPassThroughMarkedOnlyWhenTheyRefuse) {
    struct Case {
        const char* raw;
        const char* shown;
        bool refusal;
    };
    // Only the ready line loses its tail. The separator itself is no reason to cut, as the
    // connected and copied-code rows keep everything after it. An empty text stays empty and is
    // not a refusal.
    const Case cases[] = {
        {"MULTIPLAYER READY // LIVE // marrowby-v1", "MULTIPLAYER READY", false},
        {"CONNECTED // GETTING YOUR CREW READY", "CONNECTED // GETTING YOUR CREW READY", false},
        {"JOINING K7QZ22...", "JOINING K7QZ22...", false},
        {"LOBBY CODE COPIED // HX42QZ", "LOBBY CODE COPIED // HX42QZ", false},
        {"ENTER AT LEAST 4 CHARACTERS", "ENTER AT LEAST 4 CHARACTERS", true},
        {"LINK CORVANE ACCOUNT BEFORE MULTIPLAYER", "LINK CORVANE ACCOUNT BEFORE MULTIPLAYER", true},
        {"READY CHANGE DID NOT CONFIRM // TRY AGAIN", "READY CHANGE DID NOT CONFIRM // TRY AGAIN", true},
        {"", "", false},
    };
    for (const Case& c : cases) {
        const auto shown = coop_status_for_player(c.raw);
        EXPECT_EQ(shown.text, c.shown) << c.raw;
        // Checked in both directions: a plain progress text marked as a refusal fails just as an
        // unmarked refusal does.
        EXPECT_EQ(shown.refusal, c.refusal) << c.raw;
    }
}

}  // namespace
