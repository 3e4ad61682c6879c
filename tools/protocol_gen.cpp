// Turns a message declaration (src/game/protocol/marrowby.msgs, and the kit's src/kit/kit.msgs it
// includes) into the code both ends use, under the generated folder, beside where the declaration
// sits (game/protocol/marrowby.msgs gives game/protocol/marrowby_protocol.hpp and .cpp):
//   <name>_protocol.hpp  one struct per record, row and message (typed fields, encode to the
//                        record, decode to the struct or a refusal), one struct per family (its
//                        key, direction, channel, names and Message variant) with its Handler (a
//                        pure virtual `on` per message), and for a whole
//                        protocol its name and fingerprint.
//   <name>_protocol.cpp  the bodies, a filled-in sample of every struct and, for a whole protocol,
//                        the table of samples the round-trip test walks.
// An included file is generated too, in its own namespace; the including one names its
// declarations with using-declarations and says with "uses" where each travels in its protocol.
// A record that carries a family the included file leaves to its includer ("given") is a
// template on that family, instantiated by the includer with its own.
// The fingerprint is a 64-bit FNV-1a hash of the protocol as read (names, keys, kinds, bounds,
// marks, each used declaration where it is used; comments, spacing, namespaces and includes left
// out), so any change to what travels changes it.
// Usage: protocol_gen <source root> <declaration, relative to the root> <generated dir>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ops_file.hpp"

namespace {

using ops_file::split_top;
using ops_file::trim;

// The file named in error messages. read() sets it, and include_file() puts it back after a nested
// read.
std::string decl_name = "marrowby.msgs";

// Ends the run at the first error, so the parsing code needs no way to carry on after one.
[[noreturn]] void fail(int line, const std::string& msg) {
    std::cerr << decl_name << ":" << line << ": " << msg << "\n";
    std::exit(1);
}

// A field's kind, as declared: "int -1..10", "list 8 text 48", "one_of Action".
struct Spec {
    std::string kind;  // int float bool text any record row one_of list
    // The bounds stay as written, not as numbers, and go into the fingerprint and the generated
    // code in that form. "1" and "1.0" therefore hash differently.
    std::string lo, hi;
    // For text the longest length, for any the greatest depth, for a list the most items it may
    // hold.
    long long count = 0;     // text length, any depth, list size
    std::string ref;         // record, row or family name
    // A vector because a Spec cannot hold a Spec by value. It has one item for a list and is empty
    // for other kinds.
    std::vector<Spec> item;  // the list's item field_rule
};

struct Field {
    // key is what travels; member is its C++ name, which differs when the key is in KEYWORDS.
    std::string key, member;
    Spec field_rule;
    // or_empty is accepted for record fields only. Either mark makes the member a std::optional in
    // the generated struct.
    bool optional = false, or_empty = false;
    int line = 0;
};

// One declaration of any sort; which members are filled depends on what. A Declaration holds these
// in a vector and finds them by index, and the emitters later point into that vector.
struct Decl {
    std::string what;  // record row message family
    std::string name;
    // Also decides how it is written: with an origin it becomes a using-declaration, without one a
    // full definition.
    std::string origin;  // the namespace of the file it was included from; "" for this file's own
    bool given = false;  // a family left to the including declaration
    // Set when a "uses" line gives an included declaration its place. A whole protocol refuses to
    // leave one unplaced.
    bool placed = false;
    // Kept for each declaration, fields included, so that "uses" can add the same text to the
    // including protocol's fingerprint.
    std::string canon;                // its part of the fingerprint's text
    // In template parameter order. Empty for an ordinary struct.
    std::vector<std::string> params;  // the given families it carries, for a template
    std::vector<std::string> comment;
    std::vector<Field> fields;
    std::string wire_name, family;        // message
    std::string key, direction, channel;  // family (and annotated records)
    // Names only; ordered() checks that they exist, so a family may include one declared further
    // down.
    std::vector<std::string> members;     // family: messages and included families, in order
    // How many leading values a row must have; later ones may be optional.
    size_t row_min = 0;
    int line = 0;
};

// A key in this set gets a trailing underscore as a C++ member, such as "default_". The key that
// travels is unchanged.
const std::set<std::string> KEYWORDS = {"public", "private",   "protected", "class",    "struct", "default",
                                        "delete", "new",       "int",       "float",    "bool",   "auto",
                                        "case",   "switch",    "this",      "template", "union",  "operator",
                                        "return", "namespace", "char",      "double",   "long"};
// These names, and the channels below, are pasted into generated code as Direction:: and Channel::
// enumerators, so a new one needs its enumerator too.
const std::set<std::string> DIRECTIONS = {"client_to_server", "server_to_client"};
const std::set<std::string> CHANNELS = {"bridge",      "admission",    "reliable_event", "input",
                                        "diagnostics", "state_packet", "browser_packet"};

// Integers must stay exact in a double, so a float read of them is sound.
constexpr double MAX_EXACT = 9007199254740992.0;

// Splits at whitespace of any length, so extra spaces between words make no difference.
std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Reads one kind from the words starting at `at` and leaves `at` just past it. For "list 8 text
// 48" it takes "list" and "8", then calls itself for "text 48". The caller checks that no words
// are left over.
Spec parse_spec(const std::vector<std::string>& w, size_t& at, int line) {
    if (at >= w.size()) fail(line, "a field needs a kind");
    Spec s;
    s.kind = w[at++];
    // Takes the next word, or fails saying what the kind still lacks.
    auto next = [&](const char* what) -> std::string {
        if (at >= w.size()) fail(line, std::string(s.kind) + " needs " + what);
        return w[at++];
    };
    // Requires the whole word to be a finite number, so "10x" fails. With `whole` set it also
    // refuses fractions and values beyond MAX_EXACT.
    auto number = [&](const std::string& t, bool whole) {
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        if (t.empty() || *end != '\0' || !std::isfinite(v)) fail(line, "not a number: " + t);
        if (whole && (v != std::floor(v) || std::fabs(v) > MAX_EXACT)) fail(line, "not a whole bound: " + t);
        return v;
    };
    if (s.kind == "int" || s.kind == "float") {
        const std::string range = next("a range lo..hi");
        // The first double point splits the range: "0.5..1.5" gives "0.5" and "1.5", as a single
        // point does not match.
        const size_t dots = range.find("..");
        if (dots == std::string::npos) fail(line, "expected lo..hi, got " + range);
        s.lo = range.substr(0, dots);
        s.hi = range.substr(dots + 2);
        // Equal bounds pass: "3..3" is a range of one value.
        if (number(s.lo, s.kind == "int") > number(s.hi, s.kind == "int")) fail(line, "empty range " + range);
    } else if (s.kind == "text" || s.kind == "any") {
        s.count = static_cast<long long>(number(next("a size"), true));
        if (s.count < 0) fail(line, "negative size");
    } else if (s.kind == "record" || s.kind == "row" || s.kind == "one_of") {
        s.ref = next("a name");
    } else if (s.kind == "list") {
        s.count = static_cast<long long>(number(next("a size"), true));
        if (s.count < 1) fail(line, "a list holds at least one item");
        // The item may be a list itself, so lists nest as deep as the declaration writes them.
        s.item.push_back(parse_spec(w, at, line));
    } else if (s.kind != "bool") {
        // "bool" is the one kind that takes no further words; anything else arriving here is
        // unknown.
        fail(line, "unknown kind: " + s.kind);
    }
    return s;
}

// Rebuilds the kind with single spaces, so the spacing of the source cannot change the
// fingerprint. The word order here is part of what is hashed.
std::string canonical(const Spec& s) {
    std::string out = s.kind;
    // Appends in place: gcc 12 at -O3 reports a false -Wrestrict on chained string sums here.
    if (!s.lo.empty()) out.append(" ").append(s.lo).append("..").append(s.hi);
    // The size is printed from the parsed number, so "08" and "8" give the same text.
    if (s.kind == "text" || s.kind == "any" || s.kind == "list") out.append(" ").append(std::to_string(s.count));
    if (!s.ref.empty()) out.append(" ").append(s.ref);
    if (!s.item.empty()) out.append(" ").append(canonical(s.item[0]));
    return out;
}

// All that one declaration file yields. decls holds its own declarations and those of its
// includes, and by_name gives indexes into it rather than pointers, because the vector grows while
// the file is read.
struct Declaration {
    std::string path;  // relative to the source root
    // The namespace and the support header used when the file names none.
    std::string ns = "marrowby::protocol";
    std::string support = "kit/protocol_wire.hpp";
    std::vector<std::string> includes;  // relative paths, as read
    // Empty for a part meant to be included. A name here makes the file a whole protocol, with
    // stricter checks and the extra output of emit().
    std::string protocol;
    std::string encoding;
    std::vector<Decl> decls;
    std::map<std::string, size_t> by_name;
    // The text that fnv1a() hashes, gathered in the order of the file.
    std::string canonical;
};

// Empty parts keep their bars, so a value cannot slide into another's place: message Ping with
// wire name ping gives "message Ping|ping||||0".
std::string header_line(const Decl& decl) {
    std::ostringstream o;
    o << decl.what << " " << decl.name << "|" << decl.wire_name << "|" << decl.key << "|" << decl.direction << "|"
      << decl.channel << "|" << decl.row_min << "\n";
    return o.str();
}

// Where a declaration file's code goes, relative to the generated folder: "kit/kit.msgs" gives
// "kit/kit_protocol".
std::string output_stem(const std::string& rel) {
    const std::filesystem::path p(rel);
    // The same stem serves the .hpp, the .cpp and the #include lines of files that include this
    // one.
    return (p.parent_path() / (p.stem().string() + "_protocol")).string();
}

// Declared ahead because read() and include_file() call each other.
Declaration read(const std::filesystem::path& root, const std::string& rel, std::vector<Declaration>& included);

// The included file's declarations join this one's names; its given families wait for a family of
// this file to bind them.
void include_file(Declaration& d, const std::filesystem::path& root, const std::string& rel, int n,
                  std::vector<Declaration>& included) {
    // The nested read changes decl_name. It is restored before the checks below, whose line number
    // belongs to the including file.
    const std::string outer = decl_name;
    const Declaration inner = read(root, rel, included);
    decl_name = outer;
    if (!inner.protocol.empty()) fail(n, rel + " is a whole protocol; only a part of one can be included");
    // The using-declarations written for this file need another namespace to take the names from.
    if (inner.ns == d.ns) fail(n, rel + " is generated into this file's namespace " + d.ns);
    for (Decl decl : inner.decls) {
        if (d.by_name.count(decl.name)) fail(n, "name declared twice: " + decl.name + " (in " + rel + ")");
        // A declaration that came through two includes keeps the namespace of the file that
        // defined it.
        if (decl.origin.empty()) decl.origin = inner.ns;
        // A place given inside the included file does not count here; this file has to say "uses"
        // for itself.
        decl.placed = false;
        // Stored before the push, so the current size is the index the new element gets.
        d.by_name[decl.name] = d.decls.size();
        d.decls.push_back(decl);
    }
    d.includes.push_back(rel);
    // Added after the nested read has added its own includes, so deeper files stand earlier and
    // main writes them first.
    included.push_back(inner);
}

// Reads line by line with three pieces of state: the pending comment, the open family that
// messages join, and the open declaration that indented fields join. The fingerprint text grows
// alongside. References between declarations may point forward, so their names are checked later,
// in ordered().
Declaration read(const std::filesystem::path& root, const std::string& rel, std::vector<Declaration>& included) {
    decl_name = rel;
    const std::filesystem::path path = root / rel;
    std::ifstream in(path);
    if (!in) {
        std::cerr << "cannot read " << path.string() << "\n";
        std::exit(1);
    }
    Declaration d;
    d.path = rel;
    std::vector<std::string> comment;
    std::string family;
    std::string line;
    int n = 0;
    // The declaration the indented fields below belong to (-1: none).
    long open = -1;
    std::ostringstream canon;
    while (std::getline(in, line)) {
        ++n;
        const std::string t = trim(line);
        // A blank or "##" line cuts a comment off from the declaration below it. This comes before
        // the "#" test, which would match "##" as well.
        if (t.empty() || t.rfind("##", 0) == 0) {
            comment.clear();
            continue;
        }
        if (t[0] == '#') {
            comment.push_back(t.size() > 1 && t[1] == ' ' ? t.substr(2) : t.substr(1));
            continue;
        }
        std::vector<std::string> f = split_top(t, '|');
        // Looks at the raw line, since t has lost its indentation. The line cannot be empty here
        // because t is not.
        const bool indented = line[0] == ' ' || line[0] == '\t';
        if (indented) {
            if (open < 0) fail(n, "a field outside a record or message");
            // The reference holds for this branch because nothing is added to decls before the
            // loop continues.
            Decl& owner = d.decls[static_cast<size_t>(open)];
            Field field;
            field.line = n;
            field.key = f[0];
            if (field.key.empty()) fail(n, "a field needs a key");
            field.member = KEYWORDS.count(field.key) ? field.key + "_" : field.key;
            if (f.size() < 2) fail(n, "expected key | kind");
            std::vector<std::string> w = words(f[1]);
            size_t at = 0;
            field.field_rule = parse_spec(w, at, n);
            // parse_spec stops after one whole kind, so "bool 3" is caught here by its leftover
            // word.
            if (at != w.size()) fail(n, "unexpected words after the kind: " + f[1]);
            for (size_t i = 2; i < f.size(); ++i) {
                if (f[i] == "optional") field.optional = true;
                else if (f[i] == "or_empty") field.or_empty = true;
                else fail(n, "unknown mark: " + f[i] + " (expected optional or or_empty)");
            }
            if (field.or_empty && field.field_rule.kind != "record") fail(n, "or_empty is for record fields");
            // fields.size() is the position the new field will take. With "min 2" the fields at 0
            // and 1 must be required, and the third may be optional.
            if (owner.what == "row" && field.optional && owner.fields.size() < owner.row_min)
                fail(n, "a row's values before its minimum are required");
            for (const Field& other : owner.fields)
                if (other.key == field.key) fail(n, "key listed twice: " + field.key);
            owner.fields.push_back(field);
            std::ostringstream one;
            // Uses the key and not the C++ member, so a change to KEYWORDS leaves the fingerprint
            // alone.
            one << "  " << field.key << "|" << canonical(field.field_rule) << (field.optional ? "|optional" : "")
                << (field.or_empty ? "|or_empty" : "") << "\n";
            // Goes to the declaration as well as the whole text, so an includer that uses it
            // hashes its fields too.
            owner.canon += one.str();
            canon << one.str();
            continue;
        }
        std::vector<std::string> head = words(f[0]);
        if (head.size() != 2)
            fail(n,
                 "expected: record|row|message|family|includes|uses|include|namespace|support|protocol|encoding NAME");
        const std::string& what = head[0];
        if (what == "protocol") {
            d.protocol = head[1];
            canon << "protocol " << d.protocol << "\n";
            continue;
        }
        if (what == "encoding") {
            d.encoding = head[1];
            canon << "encoding " << d.encoding << "\n";
            continue;
        }
        // Where the code goes and what it stands on: nothing of it travels.
        if (what == "namespace" || what == "support" || what == "include") {
            // An include that brought declarations counts as well, so these two lines belong above
            // the includes. An include itself may come later.
            if (!d.decls.empty() && what != "include") fail(n, what + " before the first declaration");
            if (what == "namespace") d.ns = head[1];
            else if (what == "support") d.support = head[1];
            else include_file(d, root, head[1], n, included);
            // An include closes the open family and declaration, so a message after it needs a new
            // family line.
            comment.clear();
            family.clear();
            open = -1;
            continue;
        }
        if (what == "includes") {
            if (family.empty()) fail(n, "includes outside a family");
            // The included family is recorded by name here and expanded by family_messages().
            d.decls[d.by_name[family]].members.push_back(head[1]);
            canon << "includes " << head[1] << "\n";
            continue;
        }
        // An included declaration, standing here in this protocol as if declared here.
        if (what == "uses") {
            // Only a declaration with an origin can be used; this file's own already stand where
            // they are written.
            const auto it = d.by_name.find(head[1]);
            if (it == d.by_name.end() || d.decls[it->second].origin.empty())
                fail(n, "uses names no included declaration: " + head[1]);
            Decl& used = d.decls[it->second];
            if (used.what == "family") fail(n, "uses takes a record, row or message; a family's are used one by one");
            if (used.placed) fail(n, head[1] + " is used twice");
            if (used.what == "message") {
                if (family.empty()) fail(n, "a used message stands in a family");
                const Decl& own = d.decls.at(d.by_name.at(used.family));
                // A receiver reads one key to tell a family's messages apart, so a message from a
                // family with another key could not be recognised.
                if (own.key != d.decls[d.by_name[family]].key) fail(n, head[1] + " is told apart by another key");
                // The message joins this file's family, while its struct stays in the namespace it
                // came from.
                d.decls[d.by_name[family]].members.push_back(used.name);
            } else {
                // A used record or row ends the open family, just as a declared one does.
                family.clear();
            }
            used.placed = true;
            // Adds the stored header and field lines, so the hash comes out as if the declaration
            // were written here.
            canon << used.canon;
            comment.clear();
            // No fields can be added to a used declaration: an indented line after this fails.
            open = -1;
            continue;
        }
        Decl decl;
        decl.what = what;
        decl.name = head[1];
        decl.line = n;
        decl.comment.swap(comment);
        if (what == "family") {
            // Three bars give a normal family; a fourth part is accepted only if it is "given".
            if (f.size() != 4 && !(f.size() == 5 && f[4] == "given"))
                fail(n, "expected family NAME | key | direction | channel [| given]");
            decl.key = f[1];
            decl.direction = f[2];
            decl.channel = f[3];
            decl.given = f.size() == 5;
            // Later messages, "includes" and used messages join this family until something closes
            // it.
            family = decl.name;
        } else if (what == "message") {
            if (family.empty()) fail(n, "a message outside a family");
            if (f.size() != 2 || f[1].empty()) fail(n, "expected message NAME | wire name");
            if (d.decls[d.by_name[family]].given) fail(n, "a given family's messages are its includer's");
            // The wire name is what travels and what decoding goes by; the declared name becomes
            // the C++ struct.
            decl.wire_name = f[1];
            decl.family = family;
            d.decls[d.by_name[family]].members.push_back(decl.name);
        } else if (what == "record" || what == "row") {
            size_t at = 1;
            if (what == "row") {
                std::vector<std::string> w = f.size() > 1 ? words(f[1]) : std::vector<std::string>{};
                if (w.size() != 2 || w[0] != "min") fail(n, "expected row NAME | min N");
                decl.row_min = static_cast<size_t>(std::atoi(w[1].c_str()));
                // Past the name and the "min N" part of a row, where the optional direction and
                // channel begin.
                at = 2;
            }
            // Direction and channel come together or not at all; emit_struct() relies on this and
            // tests the direction alone.
            if (f.size() == at + 2) {
                decl.direction = f[at];
                decl.channel = f[at + 1];
            } else if (f.size() != at) {
                fail(n, "expected " + what + " NAME" + (what == "row" ? " | min N" : "") + " [| direction | channel]");
            }
            family.clear();
        } else {
            fail(n, "unknown declaration: " + what);
        }
        // An empty direction is allowed for records and rows without one, and for messages, whose
        // family carries it.
        if (!decl.direction.empty() && !DIRECTIONS.count(decl.direction))
            fail(n, "unknown direction: " + decl.direction);
        if (!decl.channel.empty() && !CHANNELS.count(decl.channel)) fail(n, "unknown channel: " + decl.channel);
        // Starts the declaration's fingerprint text; its field lines are added as they are read.
        decl.canon = header_line(decl);
        canon << decl.canon;
        const auto bound = d.by_name.find(decl.name);
        if (bound != d.by_name.end()) {
            // A family of this file binds the included file's given family of its name.
            Decl& given = d.decls[bound->second];
            // The one name that may appear twice is a given family, and only a family line may
            // take it over.
            if (!given.given || what != "family") fail(n, "name declared twice: " + decl.name);
            if (decl.given) fail(n, "a given family binds another only with messages of its own");
            // Binding supplies the messages and nothing else: the other properties must be those
            // the included file was written against.
            if (given.key != decl.key || given.direction != decl.direction || given.channel != decl.channel)
                fail(n, decl.name + " differs from the given family it binds in key, direction or channel");
            // Replaces the entry at the same index, so references by name now reach the bound
            // family. Its origin is empty and given is false, so emit() defines it as this file's
            // own.
            given = decl;
        } else {
            d.by_name[decl.name] = d.decls.size();
            d.decls.push_back(decl);
        }
        // A family takes no indented fields, so it leaves none open.
        open = what == "family" ? -1 : static_cast<long>(d.by_name[decl.name]);
    }
    if (!d.protocol.empty() && d.encoding.empty()) fail(n, "no encoding NAME line");
    if (!d.protocol.empty()) {
        // Everything that travels is in the fingerprint: each included record, row and message
        // stands somewhere, and every given family is bound.
        for (const Decl& decl : d.decls) {
            if (decl.origin.empty()) continue;
            if (decl.given) fail(n, decl.name + ", given by an included file, has no family of this file to bind it");
            if (decl.what != "family" && !decl.placed)
                fail(n, decl.name + " of an included file is not used: say where it travels with \"uses " + decl.name +
                            "\"");
        }
    }
    // A declaration carrying a given family, itself or through another, is a template on it.
    for (bool changed = true; changed;) {
        // Repeats until a pass changes nothing, because a record can refer to one declared later.
        // If A holds B and B carries family F, the first pass gives F to B and the second gives it
        // to A.
        changed = false;
        for (Decl& decl : d.decls) {
            // Included declarations got their parameters when their own file was read.
            if (!decl.origin.empty() || decl.what == "family") continue;
            std::vector<std::string> params;
            const auto add = [&](const std::string& p) {
                // Keeps the order of first appearance without duplicates, which fixes the order of
                // the template parameters.
                if (std::find(params.begin(), params.end(), p) == params.end()) params.push_back(p);
            };
            std::function<void(const Spec&)> walk = [&](const Spec& sp) {
                const auto it = sp.ref.empty() ? d.by_name.end() : d.by_name.find(sp.ref);
                // An unknown name is passed over here and reported by ordered().
                if (it != d.by_name.end()) {
                    const Decl& r = d.decls[it->second];
                    if (r.what == "family" && r.given) add(r.name);
                    // A family this file bound is no parameter here.
                    for (const std::string& p : r.params)
                        if (d.decls[d.by_name.at(p)].given) add(p);
                }
                for (const Spec& i : sp.item) walk(i);
            };
            for (const Field& f : decl.fields) walk(f.field_rule);
            if (params == decl.params) continue;
            // Families list their messages by plain name, with no place for template arguments.
            if (decl.what == "message") fail(decl.line, "a message cannot carry a given family: " + decl.name);
            decl.params = params;
            changed = true;
        }
    }
    d.canonical = canon.str();
    return d;
}

// A family's messages in variant order: its own and those of included families, as listed.
std::vector<const Decl*> family_messages(const Declaration& d, const Decl& fam) {
    // Expands included families depth first, at the place where they are listed. It relies on
    // there being no circle, which ordered() has ruled out before it calls this. The pointers lead
    // into d.decls, which must not change while they are in use.
    std::vector<const Decl*> out;
    for (const std::string& m : fam.members) {
        const Decl& md = d.decls.at(d.by_name.at(m));
        if (md.what == "family") {
            for (const Decl* inner : family_messages(d, md)) out.push_back(inner);
        } else {
            out.push_back(&md);
        }
    }
    return out;
}

// Checks every reference and gives the declarations in an order C++ can define them in.
std::vector<const Decl*> ordered(const Declaration& d) {
    // A depth-first walk that adds a declaration after everything it refers to, since a C++ member
    // or variant needs its type complete.
    std::vector<const Decl*> out;
    std::map<std::string, int> state;  // 1 visiting, 2 done
    // Declared before it is filled because visit_spec and visit call each other.
    std::function<void(const std::string&, int)> visit;
    // A lambda with an auto parameter cannot name itself, so it is handed in as `self` to walk
    // nested lists.
    auto visit_spec = [&](const Spec& s, int line, auto&& self) -> void {
        if (!s.ref.empty()) {
            auto it = d.by_name.find(s.ref);
            if (it == d.by_name.end()) fail(line, "unknown name: " + s.ref);
            const std::string& what = d.decls[it->second].what;
            // For the other kinds that take a name, the kind's word is the same as the
            // declaration's, so "record X" must find a record.
            const std::string want = s.kind == "one_of" ? "family" : s.kind;
            if (what != want) fail(line, s.ref + " is a " + what + ", not a " + want);
            visit(s.ref, line);
        }
        for (const Spec& i : s.item) self(i, line, self);
    };
    visit = [&](const std::string& name, int line) {
        auto it = d.by_name.find(name);
        if (it == d.by_name.end()) fail(line, "unknown name: " + name);
        if (state[name] == 2) return;
        // State 1 means the name is still on the current path, so it has been reached from itself.
        // Structs that hold each other by value cannot be defined.
        if (state[name] == 1) fail(line, "declarations refer to each other in a circle: " + name);
        state[name] = 1;
        const Decl& decl = d.decls[it->second];
        for (const Field& f : decl.fields) visit_spec(f.field_rule, f.line, visit_spec);
        for (const std::string& m : decl.members) {
            const auto mi = d.by_name.find(m);
            if (mi == d.by_name.end()) fail(decl.line, "unknown member: " + m);
            const Decl& md = d.decls[mi->second];
            // The same rule as for a used message: everything in a family is told apart by one
            // key.
            if (md.what == "family" && md.key != decl.key) fail(decl.line, m + " is told apart by another key");
            visit(m, decl.line);
        }
        state[name] = 2;
        // Added on the way out, after its fields' types and members have been added.
        out.push_back(&decl);
    };
    for (const Decl& decl : d.decls) visit(decl.name, decl.line);
    for (const Decl& decl : d.decls) {
        if (decl.what != "family") continue;
        // Checked on the expanded list, so a clash between an own message and one from an included
        // family is found too.
        std::set<std::string> names;
        for (const Decl* m : family_messages(d, decl))
            if (!names.insert(m->wire_name).second)
                fail(decl.line, decl.name + " names \"" + m->wire_name + "\" twice");
    }
    return out;
}

// Turns a whole bound such as "3" into "3.0", so the generated code has a double literal; "0.5"
// and "1e3" stay as they are.
std::string float_literal(const std::string& t) { return t.find_first_of(".eE") == std::string::npos ? t + ".0" : t; }

// The declaration being written, and the given families a template being written takes.
const Declaration* g_d = nullptr;
// Filled by emit_struct() for the length of one struct. While it holds a family, that family is
// written as a template parameter.
std::set<std::string> g_params;

// A declaration's C++ name where it is used: a template of this file is named with its families.
std::string type_name(const std::string& ref) {
    const Decl& decl = g_d->decls.at(g_d->by_name.at(ref));
    // An included template goes by its plain name, because emit() has already written an alias
    // under that name with its families filled in.
    if (decl.params.empty() || !decl.origin.empty()) return ref;
    std::string out = ref + "Of<";
    // A record Box carrying families A and B becomes "BoxOf<A, B>".
    for (size_t i = 0; i < decl.params.size(); ++i) out += (i ? ", " : "") + decl.params[i];
    return out + ">";
}

std::string cpp_type(const Spec& s) {
    if (s.kind == "int") return "int64_t";
    if (s.kind == "float") return "double";
    if (s.kind == "bool") return "bool";
    if (s.kind == "text") return "std::string";
    if (s.kind == "any") return "plume::Variant";
    if (s.kind == "record" || s.kind == "row") return type_name(s.ref);
    // Inside a template, Message depends on the parameter, and C++ needs "typename" to take it as
    // a type.
    if (s.kind == "one_of") return (g_params.count(s.ref) ? "typename " : "") + s.ref + "::Message";
    return "std::vector<" + cpp_type(s.item[0]) + ">";
}

// Gives the type of the object that checks and converts a value in the generated code. spec_expr()
// below writes the object itself with its bounds, and the two must agree for each kind.
std::string spec_type(const Spec& s) {
    if (s.kind == "int") return "wire::IntSpec";
    if (s.kind == "float") return "wire::FloatSpec";
    if (s.kind == "bool") return "wire::BoolSpec";
    if (s.kind == "text") return "wire::TextSpec";
    if (s.kind == "any") return "wire::AnySpec";
    if (s.kind == "record" || s.kind == "row") return "wire::NestedSpec<" + type_name(s.ref) + ">";
    if (s.kind == "one_of") return "wire::OneOfSpec<" + s.ref + ">";
    return "wire::ListSpec<" + spec_type(s.item[0]) + ">";
}

// "list 8 text 48" gives "wire::ListSpec<wire::TextSpec>{wire::TextSpec{48}, 8}": the item's rule
// first, then the list's size.
std::string spec_expr(const Spec& s) {
    if (s.kind == "int") return "wire::IntSpec{" + s.lo + ", " + s.hi + "}";
    if (s.kind == "float") return "wire::FloatSpec{" + float_literal(s.lo) + ", " + float_literal(s.hi) + "}";
    if (s.kind == "text" || s.kind == "any") return spec_type(s) + "{" + std::to_string(s.count) + "}";
    if (s.kind == "list") return spec_type(s) + "{" + spec_expr(s.item[0]) + ", " + std::to_string(s.count) + "}";
    return spec_type(s) + "{}";
}

std::string fmt_double(double v) {
    char buf[64];
    // Seventeen significant digits are enough for a double to be read back exactly.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    std::string out = buf;
    // A whole value prints without a point, so 3 becomes "3.0" and stays a double in the generated
    // code. The "n" in the search leaves "inf" and "nan" alone.
    if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
    return out;
}

// Declared ahead because sample_call() and sample_expr() call each other.
std::string sample_expr(const Declaration& d, const Spec& s);

// A struct's sample: a template's takes one message of each family it carries.
std::string sample_call(const Declaration& d, const Decl& decl) {
    std::string args;
    // Builds a one_of rule for each carried family, so its argument comes from the same code as a
    // field of that kind.
    for (const std::string& p : decl.params) {
        Spec family;
        family.kind = "one_of";
        family.ref = p;
        args += (args.empty() ? "" : ", ") + sample_expr(d, family);
    }
    return type_name(decl.name) + "::sample(" + args + ")";
}

// An in-bounds value of every kind, so each struct has a sample with every field set.
std::string sample_expr(const Declaration& d, const Spec& s) {
    if (s.kind == "int") {
        // Moves 7 into the range: -1..10 gives 7, 0..5 gives 5 and 10..20 gives 10.
        const double v =
            std::min(std::max(7.0, std::strtod(s.lo.c_str(), nullptr)), std::strtod(s.hi.c_str(), nullptr));
        return "int64_t{" + std::to_string(static_cast<long long>(v)) + "}";
    }
    if (s.kind == "float") {
        // The same with 2.5, so 0..1 gives 1, written as 1.0.
        const double v =
            std::min(std::max(2.5, std::strtod(s.lo.c_str(), nullptr)), std::strtod(s.hi.c_str(), nullptr));
        return fmt_double(v);
    }
    if (s.kind == "bool") return "true";
    // Cuts the word to the allowed length: text 3 gives "sam" and text 0 an empty string.
    if (s.kind == "text")
        return "std::string(\"" + std::string("sample").substr(0, std::min<long long>(s.count, 6)) + "\")";
    // Goes as deep as the bound allows, up to two: a plain integer at 0, a flat dictionary at 1,
    // and an array inside a dictionary from 2 on.
    if (s.kind == "any") {
        if (s.count == 0) return "plume::Variant(int64_t{3})";
        if (s.count == 1) return "plume::Variant(plume::Dictionary{{\"a\", int64_t{1}}, {\"b\", \"x\"}})";
        return "plume::Variant(plume::Dictionary{{\"a\", int64_t{1}}, {\"c\", plume::Array{int64_t{1}, 2.5}}})";
    }
    if (s.kind == "record" || s.kind == "row") return sample_call(d, d.decls.at(d.by_name.at(s.ref)));
    if (s.kind == "one_of") {
        // A template does not know its family's messages, so it uses the value passed to sample()
        // under this name.
        if (g_params.count(s.ref)) return s.ref + "_sample";
        const Decl& fam = d.decls.at(d.by_name.at(s.ref));
        // Takes the first message in variant order as the family's sample.
        return s.ref + "::Message(" + family_messages(d, fam).front()->name + "::sample())";
    }
    // A list that may hold more than one item gets two equal ones, so the round trip covers
    // repeated items.
    const std::string one = sample_expr(d, s.item[0]);
    return cpp_type(s) + "{" + one + (s.count > 1 ? ", " + one : "") + "}";
}

void write_comment(std::ostream& o, const std::vector<std::string>& lines, const char* indent) {
    for (const std::string& l : lines) o << indent << "// " << l << "\n";
}

// The family's receiver interface, its messages in variant order.
void write_handler(std::ostream& o, const Decl& fam, const std::vector<const Decl*>& msgs) {
    // Each family gets its own specialisation. Context stands for extra arguments that a receiver
    // wants passed along with each message.
    o << "template <class... Context>\nstruct Handler<" << fam.name << ", Context...> {\n"
      << "    using Family = " << fam.name << ";\n    virtual ~Handler() = default;\n";
    for (const Decl* m : msgs) o << "    virtual void on(const " << m->name << "& message, Context... context) = 0;\n";
    o << "};\n\n";
}

uint64_t fnv1a(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    // Reads the bytes as unsigned, so a non-ASCII name gives the same hash whether char is signed
    // or not. The multiplication wraps modulo 2^64.
    for (const unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // Left alone when unchanged, so a build that changes nothing recompiles nothing.
    {
        // The inner block closes this reader before the same file is opened for writing.
        std::ifstream old(path, std::ios::binary);
        std::ostringstream have;
        have << old.rdbuf();
        // A missing file leaves `old` in a failed state, so it is written even if the new text is
        // empty.
        if (old && have.str() == text) return;
    }
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        std::cerr << "cannot write " << path << "\n";
        std::exit(1);
    }
}

// A struct's case in the round-trip table: its sample's record decodes back to that sample.
void add_sample_case(const Declaration& d, const Decl* decl, std::ostream& samples) {
    // A file that is only a part has no sample table of its own; its structs are covered by the
    // protocol that uses them.
    if (d.protocol.empty()) return;
    // The same expression is written twice: once to encode the record, once to compare with what
    // was decoded.
    const std::string sample = sample_call(d, *decl);
    samples << "        {\"" << decl->name << "\", plume::Variant(" << sample << ".encode()),\n"
            << "         [](const plume::Variant& v) {\n             const auto d = " << decl->name
            << "::decode(v);\n             return d.ok() && d.value() == " << sample << ";\n"
            << "         }},\n";
}

// A record, row or message: its struct in the header, its bodies in the source (a template's in
// the header), and its sample case for a whole protocol.
void emit_struct(const Declaration& d, const Decl* decl, std::ostream& h, std::ostream& c, std::ostream& samples) {
    const bool is_template = !decl->params.empty();
    // From here to the clear at the end, cpp_type() and sample_expr() treat these families as
    // template parameters.
    g_params = std::set<std::string>(decl->params.begin(), decl->params.end());
    // The names for a template Box on family A: the struct is "BoxOf", its bodies are qualified
    // with "BoxOf<A>::" and return "BoxOf<A>". For an ordinary struct all of them are just the
    // name.
    const std::string cname = is_template ? decl->name + "Of" : decl->name;
    std::string tparams, qual = decl->name + "::", ret_self = decl->name;
    if (is_template) {
        std::string args;
        for (const std::string& p : decl->params) {
            tparams += (tparams.empty() ? "template <class " : ", class ") + p;
            args += (args.empty() ? "" : ", ") + p;
        }
        tparams += ">\n";
        qual = cname + "<" + args + ">::";
        ret_self = cname + "<" + args + ">";
    }
    // A template's bodies live in its header.
    std::ostringstream template_bodies;
    // One stream for the bodies below, whichever file they end up in, so the code that writes them
    // is the same for both cases.
    std::ostream& body = is_template ? static_cast<std::ostream&>(template_bodies) : c;
    const bool is_row = decl->what == "row";
    // A row travels as an array read by position, a record or message as a dictionary read by key.
    const std::string rec = is_row ? "plume::Array" : "plume::Dictionary";
    write_comment(h, decl->comment, "");
    h << tparams << "struct " << cname << " {\n";
    if (decl->what == "message") {
        const Decl& fam = d.decls.at(d.by_name.at(decl->family));
        h << "    // " << fam.key << " \"" << decl->wire_name << "\" of " << decl->family << "\n"
          << "    static constexpr std::string_view wire_name = \"" << decl->wire_name << "\";\n";
    }
    // A message has no direction of its own and skips this; its family's struct states it.
    if (!decl->direction.empty()) {
        h << "    static constexpr Direction direction = Direction::" << decl->direction << ";\n"
          << "    static constexpr Channel channel = Channel::" << decl->channel << ";\n";
    }
    for (const Field& f : decl->fields) {
        const std::string t = cpp_type(f.field_rule);
        // "{}" gives a plain member a defined value in a default-made struct. An optional member
        // starts out empty.
        if (f.optional || f.or_empty) h << "    std::optional<" << t << "> " << f.member << ";\n";
        else h << "    " << t << " " << f.member << "{};\n";
    }
    std::string sample_params;
    // One sample message for each carried family, named as sample_expr() expects it inside the
    // body.
    for (const std::string& p : decl->params)
        sample_params += (sample_params.empty() ? "" : ", ") + ("typename " + p + "::Message ") + p + "_sample";
    h << "\n    bool operator==(const " << cname << "&) const = default;\n"
      << "    " << rec << " encode() const;\n"
      << "    static Decoded<" << cname << "> decode(const plume::Variant& " << (is_row ? "row" : "record")
      << ");\n    // Into a default-constructed `out`, without the copies of Decoded; false leaves the refusal.\n"
      << "    static bool decode_into(const plume::Variant& " << (is_row ? "row" : "record") << ", " << cname
      << "& out, Refusal& refusal);\n    // Every field set to a value within its bounds.\n    static " << cname
      << " sample(" << sample_params << ");\n};\n\n";

    // The record's keys (and its family's, for a message), hashed once for decode and encode.
    const std::string family_key = decl->what == "message" ? d.decls.at(d.by_name.at(decl->family)).key : std::string();
    const std::string keys_fn = decl->name + "_keys";
    // Rows go by position and need no keys. A record with no fields has none either, so no
    // function is written for it.
    if (!is_row && (!decl->fields.empty() || !family_key.empty())) {
        // A template's helper is in a header that many sources may include, so it is inline in a
        // detail namespace. The others stay private to the .cpp file.
        body << (is_template ? "namespace detail {\n\ninline " : "namespace {\n\n") << "const plume::HashedKey* "
             << keys_fn << "() {\n    static const plume::HashedKey keys[] = {";
        size_t n = 0;
        for (const Field& f : decl->fields) body << (n++ ? ", " : "") << "plume::HashedKey(\"" << f.key << "\")";
        // The family's key goes after the fields, at index fields.size(), so that k[i] remains the
        // key of field i.
        if (!family_key.empty()) body << (n++ ? ", " : "") << "plume::HashedKey(\"" << family_key << "\")";
        body << "};\n    return keys;\n}\n\n}  // namespace" << (is_template ? " detail" : "") << "\n\n";
    }
    const std::string keys_call = (is_template ? "detail::" : "") + keys_fn + "()";

    // decode
    const std::string arg = is_row ? "row" : "record";
    // decode() is a thin wrapper on decode_into(), so the checks are written once.
    body << tparams << "Decoded<" << ret_self << "> " << qual << "decode(const plume::Variant& " << arg << ") {\n    "
         << ret_self << " out;\n    Refusal refusal;\n    if (!decode_into(" << arg
         << ", out, refusal)) return refusal;\n    return out;\n}\n\n";
    // Without fields the body never touches the struct, so its parameter is left unnamed and gives
    // no unused-parameter warning.
    body << tparams << "bool " << qual << "decode_into(const plume::Variant& " << arg << ", " << ret_self
         << (decl->fields.empty() ? "&" : "& out") << ", Refusal& refusal) {\n";
    // A row's reader is told the fewest and the most values, here row_min and the number of
    // fields.
    if (is_row) body << "    wire::RowReader r(row, " << decl->row_min << ", " << decl->fields.size() << ");\n";
    else body << "    wire::RecordReader r(record);\n";
    if (!is_row && !decl->fields.empty()) body << "    const plume::HashedKey* k = " << keys_call << ";\n";
    for (size_t i = 0; i < decl->fields.size(); ++i) {
        const Field& f = decl->fields[i];
        // The place to read from: the position for a row, the hashed key for a record.
        const std::string where = is_row ? std::to_string(i) : "k[" + std::to_string(i) + "]";
        // or_empty is tested first, so it wins when a field carries both marks.
        const char* how = f.or_empty ? "opt_or_empty" : f.optional ? "opt" : "need";
        body << "    r." << how << "(" << where << ", " << spec_expr(f.field_rule) << ", out." << f.member << ");\n";
    }
    // The generated code reads the fields first and asks once at the end whether the reader is
    // still content.
    body << "    if (!r.ok()) {\n        refusal = r.take_refusal();\n";
    // Adds the message's wire name, so a refusal says which message it was about.
    if (decl->what == "message") body << "        refusal.kind = std::string(wire_name);\n";
    body << "        return false;\n    }\n    return true;\n}\n\n";

    // encode
    body << tparams << rec << " " << qual << "encode() const {\n";
    if (is_row) {
        body << "    wire::RowWriter w;\n";
    } else {
        // A message counts one entry more than its fields, for the family's key.
        body << "    wire::RecordWriter w(" << decl->fields.size() + (decl->what == "message" ? 1 : 0) << ");\n";
        if (!decl->fields.empty() || decl->what == "message")
            body << "    const plume::HashedKey* k = " << keys_call << ";\n";
        // The family's key is put in first, although its hash is last in the table.
        if (decl->what == "message") body << "    w.put_key(k[" << decl->fields.size() << "], wire_name);\n";
    }
    for (size_t i = 0; i < decl->fields.size(); ++i) {
        const Field& f = decl->fields[i];
        // The same rule object as in decode, so both directions work with the same bounds.
        if (is_row) body << "    w.put(" << spec_expr(f.field_rule) << ", " << f.member << ");\n";
        else
            body << "    w." << (f.or_empty ? "put_or_empty" : "put") << "(k[" << i << "], " << spec_expr(f.field_rule)
                 << ", " << f.member << ");\n";
    }
    body << "    return w.take();\n}\n\n";

    // sample
    body << tparams << ret_self << " " << qual << "sample(" << sample_params << ") {\n    " << ret_self << " s;\n";
    // Optional fields are set as well, so the round trip covers each member.
    for (const Field& f : decl->fields) body << "    s." << f.member << " = " << sample_expr(d, f.field_rule) << ";\n";
    body << "    return s;\n}\n\n";
    if (is_template) h << template_bodies.str();
    // Cleared before the sample case, which is written outside the template and must not refer to
    // its parameters.
    g_params.clear();
    add_sample_case(d, decl, samples);
}

// Writes one declaration file's header and source; for a whole protocol, with its name, its
// fingerprint and the table of samples.
void emit(const Declaration& d, const std::filesystem::path& generated) {
    // Must come before any call that reaches type_name().
    g_d = &d;
    // This also checks the references, so a bad one ends the run before either of this file's
    // outputs is written.
    const std::vector<const Decl*> order = ordered(d);
    const bool whole = !d.protocol.empty();
    const std::string stem = output_stem(d.path);
    const std::string ns_close = "}  // namespace " + d.ns + "\n";

    std::ostringstream h;
    h << "#pragma once\n// Generated by tools/protocol_gen from src/" << d.path << ": edit that file.\n"
      << "// Every message as a struct: encode() gives the record exactly as it travels, decode()\n"
         "// the struct or a Refusal naming the field and the rule broken. A family's decode reads its\n"
         "// key and decodes the message it names; a receiver implements the family's Handler and takes\n"
         "// records through game/protocol/dispatch.hpp, where a refusal is counted per peer and kind.\n"
         "#include <array>\n#include <cstdint>\n#include <functional>\n#include <optional>\n#include <string>\n"
         "#include <string_view>\n#include <variant>\n#include <vector>\n\n#include \""
      << d.support << "\"\n";
    // In the order the includes were read, using the same stem each included file is written
    // under.
    for (const std::string& inc : d.includes) h << "#include \"" << output_stem(inc) << ".hpp\"\n";
    h << "\nnamespace " << d.ns << " {\n\n";
    if (whole) {
        // Sixteen hex digits and the closing zero; "%016llx" pads a small hash to full width.
        char fingerprint[17];
        std::snprintf(fingerprint, sizeof fingerprint, "%016llx", static_cast<unsigned long long>(fnv1a(d.canonical)));
        h << "// The protocol's name on the wire, and the hash of its declaration (tests pin it; the server\n"
             "// logs it at boot and the authority library carries it), so a change to what travels is\n"
             "// always deliberate.\n"
          << "inline constexpr std::string_view PROTOCOL_NAME = \"" << d.protocol << "\";\n"
          << "// The byte encoding the records travel in, part of the fingerprint.\n"
          << "inline constexpr std::string_view PROTOCOL_ENCODING = \"" << d.encoding << "\";\n"
          << "inline constexpr std::string_view PROTOCOL_FINGERPRINT = \"" << fingerprint << "\";\n\n";
    }
    // Names the families that this file defines. A given one exists only as a template parameter,
    // and included ones arrive through using-declarations.
    for (const Decl& decl : d.decls)
        if (decl.what == "family" && decl.origin.empty() && !decl.given) h << "struct " << decl.name << ";\n";
    h << "\n// A receiver of family F: one `on` per message, so a receiver that misses one stays abstract\n"
         "// and cannot be made. Specialised per family below; game/protocol/dispatch.hpp feeds it.\n"
         "template <class F, class... Context>\nstruct Handler;\n\n";

    std::ostringstream c;
    c << "// Generated by tools/protocol_gen from src/" << d.path << ": edit that file.\n"
      << "#include \"" << stem << ".hpp\"\n\nnamespace " << d.ns << " {\n\n";
    std::ostringstream samples;

    // Follows the sorted order, so each type is defined before the header uses it.
    for (const Decl* decl : order) {
        if (decl->given) continue;
        if (!decl->origin.empty()) {
            // An included declaration, named here as its own file wrote it.
            if (decl->params.empty()) {
                h << "using " << decl->origin << "::" << decl->name << ";\n\n";
            } else {
                // Fills the included template's parameters with the families of this file that
                // have the same names, for example "using Box = kit::BoxOf<A>;" with kit as the
                // origin.
                h << "using " << decl->name << " = " << decl->origin << "::" << decl->name << "Of<";
                for (size_t i = 0; i < decl->params.size(); ++i) h << (i ? ", " : "") << decl->params[i];
                h << ">;\n\n";
            }
            // An included declaration gets its case here, as its own file writes none for it when
            // it is a part.
            if (decl->placed) add_sample_case(d, decl, samples);
            continue;
        }
        if (decl->what == "family") {
            // This one list feeds the variant, the names, the handler and the samples, so entry i
            // of names belongs to alternative i of Message. Reordering a family changes them all
            // together.
            const std::vector<const Decl*> msgs = family_messages(d, *decl);
            write_comment(h, decl->comment, "");
            h << "struct " << decl->name << " {\n"
              << "    static constexpr std::string_view key = \"" << decl->key << "\";\n"
              << "    static constexpr Direction direction = Direction::" << decl->direction << ";\n"
              << "    static constexpr Channel channel = Channel::" << decl->channel << ";\n"
              << "    using Message = std::variant<";
            for (size_t i = 0; i < msgs.size(); ++i) h << (i ? ", " : "") << msgs[i]->name;
            h << ">;\n    static constexpr std::array<std::string_view, " << msgs.size() << "> names = {";
            for (size_t i = 0; i < msgs.size(); ++i) h << (i ? ", " : "") << "\"" << msgs[i]->wire_name << "\"";
            h << "};\n    static Decoded<Message> decode(const plume::Variant& record);\n"
              << "    // Into a default Message, without the copies of Decoded; false leaves the refusal.\n"
              << "    static bool decode_into(const plume::Variant& record, Message& out, Refusal& refusal);\n"
              << "    static plume::Dictionary encode(const Message& message);\n"
              << "    template <class... Context>\n    using Handler = protocol::Handler<" << decl->name
              << ", Context...>;\n};\n\n";
            // Written right after the family's struct. The message types are already defined or
            // named above it, because ordered() puts members first.
            write_handler(h, *decl, msgs);
            c << "Decoded<" << decl->name << "::Message> " << decl->name
              << "::decode(const plume::Variant& record) {\n    return wire::decode_family<" << decl->name
              << ">(record);\n}\n\nbool " << decl->name
              << "::decode_into(const plume::Variant& record, Message& out, Refusal& refusal) {\n"
              << "    return wire::decode_family_into<" << decl->name
              << ">(record, out, refusal);\n}\n\nplume::Dictionary " << decl->name
              << "::encode(const Message& message) {\n"
              << "    return wire::encode_family<" << decl->name << ">(message);\n}\n\n";
            // These cases go through the family's own encode and decode, while emit_struct() adds
            // one for the message alone. The name joins family and wire name to tell them apart.
            for (const Decl* m : msgs) {
                samples << "        {\"" << decl->name << "." << m->wire_name << "\", plume::Variant(" << decl->name
                        << "::encode(" << decl->name << "::Message(" << m->name << "::sample()))),\n"
                        << "         [](const plume::Variant& v) {\n             const auto d = " << decl->name
                        << "::decode(v);\n             return d.ok() && d.value() == " << decl->name << "::Message("
                        << m->name << "::sample());\n         }},\n";
            }
            continue;
        }
        emit_struct(d, decl, h, c, samples);
    }

    if (whole) {
        h << "// One case per struct and per family member: its sample's record and a check that a record\n"
             "// decodes back to exactly that sample (the round-trip test walks them all).\n"
             "struct SampleCase {\n    std::string_view name;\n    plume::Variant record;\n"
             "    std::function<bool(const plume::Variant&)> decodes_to_sample;\n};\n"
             "std::vector<SampleCase> sample_cases();\n\n";
        // The table comes last because the loop above has to finish gathering the cases. It can
        // then name any type of the protocol.
        c << "std::vector<SampleCase> sample_cases() {\n    return {\n" << samples.str() << "    };\n}\n\n";
    }
    h << ns_close;
    c << ns_close;
    // Both texts are finished before the first is written, so an error found while building them
    // leaves the old pair in place.
    write_file(generated / (stem + ".hpp"), h.str());
    write_file(generated / (stem + ".cpp"), c.str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: protocol_gen <source root> <declaration, relative to the root> <generated dir>\n";
        return 2;
    }
    // Filled through read() and include_file(), with files that others depend on first.
    std::vector<Declaration> included;
    const Declaration d = read(argv[1], argv[2], included);
    // Each included file is written as read on its own, the including one after them.
    for (const Declaration& inner : included) emit(inner, argv[3]);
    // The including file comes last; its header includes those written above.
    emit(d, argv[3]);
    return 0;
}
