// The service's tables. A step once shipped never changes: later families add steps of their own.
#include "service/service_router.hpp"

namespace marrowby::service {

const std::vector<Migration>& service_migrations() {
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
    };
    return steps;
}

}  // namespace marrowby::service
