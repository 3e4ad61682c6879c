// The service's tables. A step once shipped never changes: later families add steps of their own.
#include "service/service_router.hpp"

namespace marrowby::service {

// Lays out the service's SQLite schema as an ordered list of named steps, each a title with a
// block of SQL that may hold several statements. The order carries meaning: the first step creates
// accounts, which tables in later steps reference by id, and the last step alters or indexes
// tables made by the first, third, fourth and fifth. Moving a step ahead of one it builds on would
// make its SQL name tables that do not exist yet. The function itself opens no database and runs
// nothing; it only hands out the list.
const std::vector<Migration>& service_migrations() {
    // Composite keys state what may exist once. In saves, one account and game can hold revisions
    // 1 and 2 side by side, but a second revision 2 is refused. The releases key leaves out
    // channel, so one version for a game and platform sits in a single channel. An account appears
    // once in a given lobby or room, though these keys alone do not stop it joining several. A
    // pack row inserted without measurements starts with file_size -1, which no real file can
    // have, so it cannot pass for an unchanged file.
    static const std::vector<Migration> steps = {
        {"accounts and links", R"sql(
CREATE TABLE accounts (
  id INTEGER PRIMARY KEY,
  username TEXT NOT NULL UNIQUE,
  display_name TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE pairings (
  code TEXT PRIMARY KEY,
  secret_hash TEXT NOT NULL,
  game_key TEXT NOT NULL,
  device_id TEXT NOT NULL,
  state TEXT NOT NULL,  -- pending, approved, rejected, claimed
  account_id INTEGER REFERENCES accounts(id),
  created_at INTEGER NOT NULL);
CREATE TABLE access_tokens (
  token_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  created_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0);
CREATE TABLE sessions (
  session_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  created_at INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0);
)sql"},
        {"cloud saves", R"sql(
CREATE TABLE saves (
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  game_key TEXT NOT NULL,
  revision INTEGER NOT NULL,
  save_json TEXT NOT NULL,
  device_id TEXT NOT NULL,
  client_saved_unix INTEGER NOT NULL,
  stored_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, game_key, revision));
)sql"},
        {"badges and tickets", R"sql(
CREATE TABLE badges (
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  achievement_id TEXT NOT NULL,
  awarded_at INTEGER NOT NULL,
  PRIMARY KEY (account_id, achievement_id));
CREATE TABLE realtime_tickets (
  ticket_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  game_key TEXT NOT NULL,
  lobby_scope TEXT NOT NULL,
  protocol_version TEXT NOT NULL,
  expires_at INTEGER NOT NULL);
)sql"},
        {"packs and releases", R"sql(
CREATE TABLE packs (
  pack_key TEXT PRIMARY KEY,
  label TEXT NOT NULL,
  description TEXT NOT NULL,
  version_label TEXT NOT NULL,
  file_name TEXT NOT NULL,
  -- what the file measured last, so an unchanged file is not hashed again
  file_size INTEGER NOT NULL DEFAULT -1,
  file_mtime INTEGER NOT NULL DEFAULT -1,
  sha256 TEXT NOT NULL DEFAULT '');
CREATE TABLE pack_grants (
  grant_hash TEXT PRIMARY KEY,
  pack_key TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  mode TEXT NOT NULL DEFAULT 'normal');
CREATE TABLE releases (
  game_key TEXT NOT NULL,
  platform TEXT NOT NULL,
  channel TEXT NOT NULL,
  version TEXT NOT NULL,
  download_url TEXT NOT NULL,
  release_url TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  windows_signed INTEGER NOT NULL,
  available INTEGER NOT NULL,
  PRIMARY KEY (game_key, platform, version));
)sql"},
        {"realtime registry, allocations, results and lobbies", R"sql(
CREATE TABLE realtime_nonces (
  nonce TEXT PRIMARY KEY,
  keep_until INTEGER NOT NULL);
CREATE INDEX realtime_nonces_by_age ON realtime_nonces (keep_until);
CREATE TABLE game_servers (
  server_id TEXT PRIMARY KEY,
  game_key TEXT NOT NULL,
  region_id TEXT NOT NULL,
  endpoint TEXT NOT NULL,
  protocol_version TEXT NOT NULL,
  status TEXT NOT NULL,  -- online, draining, offline
  capacity INTEGER NOT NULL,
  current_sessions INTEGER NOT NULL,
  heartbeat_json TEXT NOT NULL,
  seen_at INTEGER NOT NULL);
CREATE TABLE allocations (
  allocation_id TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  lobby_id TEXT NOT NULL,
  server_id TEXT NOT NULL,
  game_key TEXT NOT NULL,
  protocol_version TEXT NOT NULL,
  ticket_hash TEXT NOT NULL,
  ticket_expires_at INTEGER NOT NULL,
  ticket_used INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  consumed_at INTEGER,
  session_ended_at INTEGER,
  released_at INTEGER);
CREATE INDEX allocations_by_server ON allocations (server_id);
CREATE INDEX allocations_by_ticket ON allocations (ticket_hash);
CREATE TABLE lobby_servers (
  lobby_id TEXT PRIMARY KEY,
  server_id TEXT NOT NULL);
CREATE TABLE match_results (
  match_id TEXT PRIMARY KEY,
  lobby_id TEXT NOT NULL,
  server_id TEXT NOT NULL,
  result_json TEXT NOT NULL,
  stored_at INTEGER NOT NULL);
CREATE TABLE lobbies (
  lobby_id TEXT PRIMARY KEY,
  code TEXT NOT NULL UNIQUE,
  host_account_id INTEGER NOT NULL REFERENCES accounts(id),
  visibility TEXT NOT NULL,  -- public, code
  max_players INTEGER NOT NULL,
  settings_json TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE lobby_members (
  lobby_id TEXT NOT NULL REFERENCES lobbies(lobby_id),
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  profile_json TEXT NOT NULL,
  joined_at INTEGER NOT NULL,
  seen_at INTEGER NOT NULL,
  PRIMARY KEY (lobby_id, account_id));
)sql"},
        {"kit rooms", R"sql(
CREATE TABLE rooms (
  lobby_id TEXT PRIMARY KEY,
  code TEXT NOT NULL UNIQUE,
  game_key TEXT NOT NULL,
  protocol_version TEXT NOT NULL,
  host_account_id INTEGER NOT NULL REFERENCES accounts(id),
  visibility TEXT NOT NULL,  -- public, code
  max_players INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE room_members (
  lobby_id TEXT NOT NULL REFERENCES rooms(lobby_id),
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  joined_at INTEGER NOT NULL,
  seen_at INTEGER NOT NULL,
  PRIMARY KEY (lobby_id, account_id));
)sql"},
        // Sessions made before passwords signed in by name alone: none of them is kept.
        {"passwords and session lifetimes", R"sql(
ALTER TABLE accounts ADD COLUMN password_hash TEXT NOT NULL DEFAULT '';
UPDATE sessions SET revoked = 1;
CREATE INDEX sessions_by_age ON sessions (created_at);
CREATE INDEX pairings_by_age ON pairings (created_at);
CREATE INDEX pack_grants_by_age ON pack_grants (expires_at);
CREATE INDEX realtime_tickets_by_age ON realtime_tickets (expires_at);
-- The device or browser session that asked, so its retry replaces its own earlier allocation.
ALTER TABLE allocations ADD COLUMN client_hash TEXT NOT NULL DEFAULT '';
)sql"},
    };
    // The list is a function-local static: it is built on the first call, threads arriving
    // meanwhile wait for it, and the const reference stays valid until the program exits. When
    // adding a step at the end, remember that its SQL may meet tables that already hold rows.
    // SQLite accepts a NOT NULL column through ALTER TABLE only with a default that is not null,
    // which is why password_hash and client_hash have one. Likewise the UPDATE on sessions revokes
    // the rows present when it runs and changes nothing in a new database.
    return steps;
}

}  // namespace marrowby::service
