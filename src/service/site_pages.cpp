// The website pages a person uses on a local run: create an account, sign in with its password,
// and approve or reject a device's pairing code for the signed-in account. Every form carries a
// token tied to the browser's form cookie and its session, so another page cannot post it.
#include <cctype>
#include <map>

#include "kit/kit_common.hpp"
#include "plume/bytes_codec.hpp"
#include "plume/crypto.hpp"
#include "plume/format.hpp"
#include "service/passwords.hpp"
#include "service/service_router.hpp"

namespace marrowby::service {

namespace {

// Serves the sign-in, sign-up and device-link pages as HTML assembled from strings. Each handler
// starts with visitor_of, which turns the request's cookies into a Visitor, and the page and form
// helpers draw from that. The POST handlers decode the body, refuse a form whose token does not
// match, and pass the rate limits before they change an account or a pairing. A successful sign-in
// or sign-up ends in signed_in, which opens a session and redirects to a checked local path.
// Request text must be escaped before it joins a page body, because page inserts that body as it
// stands.
std::string html_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // Both kinds of quote are escaped as well, so a result can stand inside a quoted
            // attribute, as hidden and code_field use it.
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

// Decodes in one pass, so a decoded byte is not looked at again: "%2B" becomes 2 * 16 + 11 = 43, a
// plus sign, and does not turn into a space. A broken escape such as the end of "50%" is kept as
// typed.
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

// Splits on the separators before decoding, so an encoded "&" or "=" inside a value cannot start
// another field. A part without "=" is skipped, and a repeated name keeps its last value:
// "a=1&b&a=2" gives only a = "2". Handlers read the map with [], which makes a missing field an
// empty string.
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

// The title is escaped here but inner is not, so callers must escape whatever they put into it.
ServiceReply page(int status, std::string_view title, std::string_view inner) {
    ServiceReply reply;
    reply.status = status;
    reply.content_type = "text/html; charset=utf-8";
    reply.body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
                 "</title></head><body style=\"font-family:sans-serif;max-width:32em;margin:3em auto\"><h1>" +
                 html_escape(title) + "</h1>" + std::string(inner) + "</body></html>";
    // The pages carry form tokens and account names, so no cache may keep them.
    reply.headers.emplace_back("Cache-Control", "no-store");
    // The policy lets nothing load or run except inline styles, allows forms to post only to this
    // site, and forbids framing. A script or outside image added to a page would be blocked until
    // this changes.
    reply.headers.emplace_back(
        "Content-Security-Policy",
        "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
    return reply;
}

// Only a path of this site may follow a sign-in: never another host.
std::string safe_next(std::string_view next) {
    // Browsers read "//host" and "/\host" as another host, so a second slash or backslash is
    // refused along with a missing first slash. The empty test must come first, since next[0] is
    // read right after it.
    if (next.empty() || next[0] != '/' || (next.size() > 1 && (next[1] == '/' || next[1] == '\\'))) return "/";
    for (char c : next) {
        // Control characters could break the Location header, and browsers drop tabs and line
        // breaks from addresses, which would turn a slash, a tab and a slash into "//". The cast
        // keeps UTF-8 bytes above 0x7F from comparing as negative numbers.
        if (static_cast<unsigned char>(c) < 0x20) return "/";
    }
    return std::string(next);
}

constexpr const char* FORM_COOKIE = "marrowby_form";
// I, L, O, 0 and 1 are absent, as they are easily misread. clean_code drops them like any
// separator, so a code typed with one of them ends up too short and is rejected.
constexpr std::string_view CODE_ALPHABET = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
constexpr size_t PAIR_CODE_CHARACTERS = 8;

// HttpOnly hides the cookie from scripts and SameSite=Strict keeps it off requests started by
// other sites. The value is written unescaped, so it must not contain a semicolon.
std::string cookie_header(const char* name, const std::string& value, int64_t max_age) {
    return std::string(name) + "=" + value + "; Path=/; Max-Age=" + std::to_string(max_age) +
           "; Secure; HttpOnly; SameSite=Strict";
}

// What a page knows of the browser: its signed-in account and its form cookie.
struct Visitor {
    int64_t account = 0;
    std::string username, session, form_cookie;
    bool new_form_cookie = false;
};

Visitor visitor_of(CallInput& in) {
    Visitor v;
    v.session = in.request.cookie(SESSION_COOKIE);
    v.form_cookie = in.request.cookie(FORM_COOKIE);
    // A form cookie of unlikely length counts as absent and is replaced. The flag makes
    // visitor_page send the new one, and makes refused_form reject a POST, since no earlier page
    // can hold a token made from a cookie created just now.
    if (v.form_cookie.size() < 32 || v.form_cookie.size() > 64) {
        v.form_cookie = random_token(32);
        v.new_form_cookie = true;
    }
    if (!v.session.empty()) {
        const int64_t now = in.context.now();
        in.context.db->read([&](sqlite3* db) {
            v.account = account_of_session(db, v.session, now);
            if (v.account) v.username = account_summary(db, v.account).get_string("username");
        });
    }
    // A session that leads to no account is forgotten, so the form token matches that of a
    // signed-out visitor and both the page and its later POST compute the same value.
    if (v.account == 0) v.session.clear();
    return v;
}

// The form token: bound to the form cookie and, once signed in, to the session.
std::string form_token(const Visitor& v) { return plume::sha256_hex("form|" + v.form_cookie + "|" + v.session); }

ServiceReply visitor_page(const Visitor& v, int status, std::string_view title, const std::string& inner) {
    ServiceReply reply = page(status, title, inner);
    if (v.new_form_cookie) reply.headers.emplace_back("Set-Cookie", cookie_header(FORM_COOKIE, v.form_cookie, 86400));
    return reply;
}

std::string hidden(std::string_view name, std::string_view value) {
    return "<input type=\"hidden\" name=\"" + html_escape(name) + "\" value=\"" + html_escape(value) + "\">";
}

std::string token_field(const Visitor& v) { return hidden("csrf", form_token(v)); }

// The code as typed: letters upper-cased, separators dropped; "" unless it can be a code.
std::string clean_code(std::string_view typed) {
    std::string code;
    for (char c : typed) {
        // std::toupper is undefined for negative values, hence the cast to unsigned char.
        const char upper = char(std::toupper(static_cast<unsigned char>(c)));
        if (CODE_ALPHABET.find(upper) != std::string_view::npos) code.push_back(upper);
        // Stops at the ninth usable character, so a long input is not read to its end. "abcd-2345"
        // passes as "ABCD2345", while "ABCD23456" gives "".
        if (code.size() > PAIR_CODE_CHARACTERS) return "";
    }
    return code.size() == PAIR_CODE_CHARACTERS ? code : "";
}

// The box takes 12 characters, leaving room for separators around the eight that count.
std::string code_field(std::string_view code) {
    return "<p><label>Code <input name=\"code\" value=\"" + html_escape(code) +
           "\" required autocomplete=\"off\" maxlength=\"12\" "
           "autocapitalize=\"characters\"></label></p>";
}

// `ask_code`: the link page opened without a code asks for it here, and the sign-in carries it on.
std::string sign_in_form(const Visitor& v, std::string_view next, bool ask_code = false) {
    // The sign-up link carries next as one query value, so it is percent-encoded first; otherwise
    // an "&" within it would end the value early. Escaping for HTML follows, because the result
    // sits in an attribute.
    return "<form method=\"post\" action=\"/login\">" + token_field(v) + hidden("next", next) +
           (ask_code ? code_field("") : std::string()) +
           "<p><label>Account name <input name=\"username\" autocomplete=\"username\" required></label></p>"
           "<p><label>Password <input name=\"password\" type=\"password\" autocomplete=\"current-password\" "
           "required></label></p><p><button>Sign in</button></p></form><p>No account yet? <a href=\"/signup?next=" +
           html_escape(corvane::percent_encode(next)) + "\">Create one</a>.</p>";
}

// A form that did not come from this site's own page, or came from an old one.
std::optional<ServiceReply> refused_form(const Visitor& v, const std::map<std::string, std::string>& fields,
                                         std::string_view title) {
    const auto token = fields.find("csrf");
    // The token is recomputed from the cookies of this request. Signing in changes the session and
    // with it the token, so a form opened before that is refused afterwards.
    if (!v.new_form_cookie && token != fields.end() && same_digest(token->second, form_token(v))) {
        return std::nullopt;
    }
    return visitor_page(v, 403, title,
                        "<p>This form has expired or was sent from another page, so nothing was done. "
                        "<a href=\"/link\">Open the page again</a> and send it from there.</p>");
}

std::optional<ServiceReply> limited_page(CallInput& in, const Visitor& v, const RateRule& rule, std::string_view who,
                                         std::string_view title) {
    // An empty result means the caller may go on; otherwise it must return the reply as it is. The
    // page text and the Retry-After header give the same number of seconds.
    const auto refused = rate_limited(in.context, rule, who);
    if (!refused) return std::nullopt;
    ServiceReply reply = visitor_page(
        v, 429, title,
        "<p>Too many attempts. Wait " + std::to_string(refused->retry_after) + " seconds, then try again.</p>");
    reply.headers.emplace_back("Retry-After", std::to_string(refused->retry_after));
    return reply;
}

ServiceReply link_page_for(const Visitor& v, std::string_view typed, int status = 200, std::string_view note = "") {
    const std::string code = clean_code(typed);
    std::string inner;
    if (!note.empty()) inner += "<p><b>" + html_escape(note) + "</b></p>";
    inner += code.empty() ? std::string("<p>Type the code your device shows to link it to your account.</p>")
                          : "<p>A device asks to link with the code <b>" + html_escape(code) + "</b>.</p>";
    if (v.account == 0) {
        // The code travels inside next, so signing in leads back to this page with it filled in.
        // Without a usable code the sign-in form asks for one, and login_submit joins it to
        // "/link".
        const std::string next = code.empty() ? "/link" : "/link?code=" + code;
        inner += "<p>Sign in to the account it should link to, then approve or reject it.</p>" +
                 sign_in_form(v, next, code.empty());
        return visitor_page(v, status, "Link a device", inner);
    }
    inner += "<p>Signed in as <b>" + html_escape(v.username) + "</b>.</p><form method=\"post\" action=\"/link\">" +
             token_field(v) + code_field(code) +
             "<p><button name=\"decision\" value=\"approve\">Approve</button> "
             "<button name=\"decision\" value=\"reject\">Reject</button></p></form>";
    return visitor_page(v, status, "Link a device", inner);
}

// Opening the page only shows the code and a form. The decision takes a POST with a valid token,
// so following a link cannot approve a device.
ServiceReply link_page(CallInput& in) { return link_page_for(visitor_of(in), in.request.query_value("code")); }

ServiceReply link_decide(CallInput& in) {
    const Visitor v = visitor_of(in);
    auto fields = form_fields(in.request.body);
    if (auto refused = refused_form(v, fields, "Link a device")) return *refused;
    if (v.account == 0) return link_page_for(v, fields["code"], 401, "Sign in first: the session has ended.");
    // The address limit is checked before the account limit, and both before the code is parsed,
    // so malformed codes have to pass them too.
    for (const auto& [rule, who] : {std::pair{&LINK_BY_ADDRESS, in.request.remote_address},
                                    std::pair{&LINK_BY_ACCOUNT, std::to_string(v.account)}}) {
        if (auto limited = limited_page(in, v, *rule, who, "Link a device")) return *limited;
    }
    const std::string code = clean_code(fields["code"]);
    // Any decision other than "approve", including a missing one, counts as a rejection.
    const bool approve = fields["decision"] == "approve";
    // An empty code skips the transaction. decide_pairing gives a result that tests true on
    // failure, hence the negation.
    const bool decided = !code.empty() && in.context.db->transaction([&](sqlite3* db) {
        return !decide_pairing(db, code, approve, v.account, in.context.now());
    });
    // Unknown, expired and already used codes read alike, so the page tells a guesser nothing.
    if (!decided) return link_page_for(v, "", 400, "This code is unknown, expired or already used.");
    return visitor_page(
        v, 200, approve ? "Device linked" : "Link rejected",
        approve ? "<p>The device is linked to <b>" + html_escape(v.username) + "</b>. You can return to the game.</p>"
                : std::string("<p>The code was rejected; the device will not be linked.</p>"));
}

ServiceReply signed_in(const Visitor& v, CallInput& in, int64_t account, std::string_view next) {
    const std::string session =
        in.context.db->transaction([&](sqlite3* db) { return new_session(db, account, in.context.now()); });
    // Status 303 makes the browser fetch the next page with GET, so reloading it does not post the
    // password again.
    ServiceReply reply = visitor_page(v, 303, "Signed in", "");
    reply.headers.emplace_back("Set-Cookie", cookie_header(SESSION_COOKIE, session, SESSION_LIFETIME_S));
    reply.headers.emplace_back("Location", safe_next(next));
    return reply;
}

ServiceReply login_page(CallInput& in) {
    const Visitor v = visitor_of(in);
    return visitor_page(v, 200, "Sign in", sign_in_form(v, safe_next(in.request.query_value("next"))));
}

ServiceReply login_submit(CallInput& in) {
    const Visitor v = visitor_of(in);
    auto fields = form_fields(in.request.body);
    if (auto refused = refused_form(v, fields, "Sign in")) return *refused;
    const std::string username = fields["username"];
    std::string next = safe_next(fields["next"]);
    // The code typed on the link page before signing in goes on to it.
    if (const std::string code = clean_code(fields["code"]); !code.empty() && next == "/link") {
        // The code needs no encoding here, since clean_code leaves only letters and digits. A next
        // that already has a code differs from "/link" and is left alone.
        next = "/link?code=" + code;
    }
    // Both limits come before the password check: one slows an address trying many names, the
    // other slows many addresses trying one name.
    if (auto limited = limited_page(in, v, SIGN_IN_BY_ADDRESS, in.request.remote_address, "Sign in")) return *limited;
    if (auto limited = limited_page(in, v, SIGN_IN_BY_NAME, username, "Sign in")) return *limited;
    // An unusable name or an overlong password becomes account 0 without a lookup, and gets the
    // same answer as a wrong password, so the page does not say which part failed.
    const int64_t account = usable_username(username) && fields["password"].size() <= PASSWORD_MAX_BYTES
                                ? account_signing_in(*in.context.db, username, fields["password"])
                                : 0;
    if (account == 0) {
        return visitor_page(v, 401, "Sign in", "<p><b>The name or password is wrong.</b></p>" + sign_in_form(v, next));
    }
    return signed_in(v, in, account, next);
}

std::string sign_up_form(const Visitor& v, std::string_view next) {
    return "<form method=\"post\" action=\"/signup\">" + token_field(v) + hidden("next", next) +
           "<p><label>Account name <input name=\"username\" autocomplete=\"username\" required maxlength=\"48\">"
           "</label><br><small>Letters, digits, \".\", \"_\", \":\" or \"-\".</small></p>"
           "<p><label>Display name <input name=\"display_name\" maxlength=\"64\"></label></p>"
           "<p><label>Password <input name=\"password\" type=\"password\" autocomplete=\"new-password\" required "
           "minlength=\"8\"></label></p><p><label>Password again <input name=\"password_again\" type=\"password\" "
           "autocomplete=\"new-password\" required minlength=\"8\"></label></p>"
           "<p><button>Create account</button></p></form>";
}

ServiceReply sign_up_page(CallInput& in) {
    const Visitor v = visitor_of(in);
    return visitor_page(v, 200, "Create an account", sign_up_form(v, safe_next(in.request.query_value("next"))));
}

ServiceReply sign_up_submit(CallInput& in) {
    const Visitor v = visitor_of(in);
    auto fields = form_fields(in.request.body);
    if (auto refused = refused_form(v, fields, "Create an account")) return *refused;
    const std::string next = safe_next(fields["next"]);
    // Shows the form again with the problem and the same next. The typed fields are not filled
    // back in.
    auto again = [&](std::string_view problem, int status) {
        return visitor_page(v, status, "Create an account",
                            "<p><b>" + html_escape(problem) + "</b></p>" + sign_up_form(v, next));
    };
    const std::string username = fields["username"];
    if (!usable_username(username))
        return again("Choose a name of letters, digits, \".\", \"_\", \":\" or \"-\".", 400);
    if (const std::string problem = password_problem(fields["password"]); !problem.empty()) return again(problem, 400);
    if (fields["password"] != fields["password_again"]) return again("The two passwords differ.", 400);
    const std::string display_name = plume::strip_edges(fields["display_name"]);
    // size counts bytes while the form's maxlength counts characters, so forty "é" fit the box but
    // make 80 bytes and are refused here.
    if (display_name.size() > 64 || !plume::is_valid_utf8(display_name)) {
        return again("Choose a display name of at most 64 bytes.", 400);
    }
    // The limit follows the cheap checks, so a mistyped form is answered before it is reached, yet
    // it still stands ahead of hashing and the database.
    if (auto limited = limited_page(in, v, SIGN_UP_BY_ADDRESS, in.request.remote_address, "Create an account")) {
        return *limited;
    }
    // Hashed before the transaction opens, so the database is not held while this runs.
    const std::string password_hash = hash_password(fields["password"]);
    int64_t account = 0;
    try {
        account = in.context.db->transaction(
            [&](sqlite3* db) { return create_account(db, username, display_name, password_hash, in.context.now()); });
    } catch (const CallError& e) {
        // A name can be taken between showing the form and sending it, so the conflict is settled
        // inside the transaction and reported as 409. Other errors travel on to the caller.
        if (e.status == 409) return again("That name is taken; choose another.", 409);
        throw;
    }
    return signed_in(v, in, account, next);
}

}  // namespace

void register_site_pages(Router& router) {
    // Form bodies are capped at 16 << 10 = 16384 bytes; the GET routes keep the default options.
    const RouteOptions form = RouteOptions().capped(16 << 10).form_body();
    router.add("GET", "/link", RouteOptions(), link_page);
    router.add("POST", "/link", form, link_decide);
    router.add("GET", "/login", RouteOptions(), login_page);
    router.add("POST", "/login", form, login_submit);
    router.add("GET", "/signup", RouteOptions(), sign_up_page);
    router.add("POST", "/signup", form, sign_up_submit);
}

}  // namespace marrowby::service
