// The website pages a person uses on a local run: sign in to a local account by name, and approve
// or reject a device's pairing code.
#include <map>

#include "service/service_router.hpp"

namespace marrowby::service {

namespace {

std::string html_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string form_decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 &&
                   hex_digit(text[i + 2]) >= 0) {
            out.push_back(char(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::map<std::string, std::string> form_fields(std::string_view body) {
    std::map<std::string, std::string> fields;
    while (!body.empty()) {
        const size_t end = body.find('&');
        const std::string_view part = body.substr(0, end);
        const size_t eq = part.find('=');
        if (eq != std::string_view::npos) fields[form_decode(part.substr(0, eq))] = form_decode(part.substr(eq + 1));
        if (end == std::string_view::npos) break;
        body.remove_prefix(end + 1);
    }
    return fields;
}

ServiceReply page(int status, std::string_view title, std::string_view inner) {
    ServiceReply reply;
    reply.status = status;
    reply.content_type = "text/html; charset=utf-8";
    reply.body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
                 "</title></head><body style=\"font-family:sans-serif;max-width:32em;margin:3em auto\"><h1>" +
                 html_escape(title) + "</h1>" + std::string(inner) + "</body></html>";
    reply.headers.emplace_back("Cache-Control", "no-store");
    reply.headers.emplace_back("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    return reply;
}

// Only a path of this site may follow a sign-in: never another host.
std::string safe_next(std::string_view next) {
    if (next.empty() || next[0] != '/' || (next.size() > 1 && (next[1] == '/' || next[1] == '\\'))) return "/";
    for (char c : next) {
        if (static_cast<unsigned char>(c) < 0x20) return "/";
    }
    return std::string(next);
}

std::string signed_in_name(CallInput& in) {
    const std::string cookie = in.request.cookie(SESSION_COOKIE);
    return in.context.db->read([&](sqlite3* db) {
        const int64_t account = account_of_session(db, cookie);
        return account ? account_summary(db, account).get("username", "").as_string() : std::string();
    });
}

std::string session_cookie_header(const std::string& value) {
    return std::string(SESSION_COOKIE) + "=" + value + "; Path=/; Secure; HttpOnly; SameSite=Lax";
}

ServiceReply link_page(CallInput& in) {
    const std::string code = in.request.query_value("code");
    const std::string name = signed_in_name(in);
    return page(200, "Link a device",
                "<p>A device asks to link with the code <b>" + html_escape(code) +
                    "</b>. Sign in by name, then approve or reject it.</p>"
                    "<form method=\"post\" action=\"/link\"><input type=\"hidden\" name=\"code\" value=\"" +
                    html_escape(code) + "\"><p><label>Account name <input name=\"username\" value=\"" +
                    html_escape(name) +
                    "\" required></label></p><p><button name=\"decision\" value=\"approve\">Approve</button> "
                    "<button name=\"decision\" value=\"reject\">Reject</button></p></form>");
}

ServiceReply link_decide(CallInput& in) {
    auto fields = form_fields(in.request.body);
    const bool approve = fields["decision"] == "approve";
    std::string session;
    const std::optional<CallError> refused = in.context.db->transaction([&](sqlite3* db) -> std::optional<CallError> {
        const int64_t account = account_by_name(db, fields["username"], "", in.context.now());
        if (account == 0) return CallError{400, "Choose a name of letters, digits, \".\", \"_\" or \"-\"."};
        if (auto e = decide_pairing(db, fields["code"], approve, account, in.context.now())) {
            return CallError{e->status, "This code is unknown, expired or already used."};
        }
        session = new_session(db, account, in.context.now());
        return std::nullopt;
    });
    if (refused) return page(refused->status, "Link a device", "<p>" + html_escape(refused->error) + "</p>");
    ServiceReply reply = page(200, approve ? "Device linked" : "Link rejected",
                              approve ? "<p>The device is linked. You can return to the game.</p>"
                                      : "<p>The code was rejected; the device will not be linked.</p>");
    reply.headers.emplace_back("Set-Cookie", session_cookie_header(session));
    return reply;
}

ServiceReply login_page(CallInput& in) {
    const std::string next = safe_next(in.request.query_value("next"));
    return page(200, "Sign in",
                "<form method=\"post\" action=\"/login\"><input type=\"hidden\" name=\"next\" value=\"" +
                    html_escape(next) +
                    "\"><p><label>Account name <input name=\"username\" required></label></p>"
                    "<p><button>Sign in</button></p></form>");
}

ServiceReply login_submit(CallInput& in) {
    auto fields = form_fields(in.request.body);
    std::string session;
    const bool ok = in.context.db->transaction([&](sqlite3* db) {
        const int64_t account = account_by_name(db, fields["username"], "", in.context.now());
        if (account == 0) return false;
        session = new_session(db, account, in.context.now());
        return true;
    });
    if (!ok) return page(400, "Sign in", "<p>Choose a name of letters, digits, \".\", \"_\" or \"-\".</p>");
    ServiceReply reply = page(303, "Signed in", "");
    reply.headers.emplace_back("Set-Cookie", session_cookie_header(session));
    reply.headers.emplace_back("Location", safe_next(fields["next"]));
    return reply;
}

}  // namespace

void register_site_pages(Router& router) {
    const RouteOptions form = RouteOptions().capped(16 << 10).form_body();
    router.add("GET", "/link", RouteOptions(), link_page);
    router.add("POST", "/link", form, link_decide);
    router.add("GET", "/login", RouteOptions(), login_page);
    router.add("POST", "/login", form, login_submit);
}

}  // namespace marrowby::service
