/*
 * Parses the operation list into Op records and holds the type table that translates its type
 * names to C++. read() drives it: it trims each line, splits it into fields with split_top, splits
 * the parameter field again at commas, and checks each type against TYPES. Comment lines and the
 * "## internal" heading are state carried from one line to the next until an operation takes them
 * up. The first malformed line ends the process through fail(), so a caller of read() gets a
 * complete list or does not get control back.
 */
#pragma once
// Reads runtime_contract.ops, the declared operations of the runtime object, one per line:
// "name | layer | parameters | result [| called_below | not_built]". The "# ..." lines right above
// an operation (no blank line between) are its comment. Shared by the build tools that generate
// the operation list and check where each operation is defined.
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace ops_file {

struct Param {
    // def is the default value as written, empty when there is none.
    std::string name, type, def;
    // True for the "name := default" form, where the type was worked out from the default.
    bool inferred = false;
};

struct Op {
    std::string name, layer, result;
    std::vector<Param> params;
    std::vector<std::string> comment;  // the lines above it, without their "# "
    // Set for the operations that follow a "## internal" line.
    bool internal = false;
    bool called_below = false;
    bool built = true;  // false: no layer defines it yet, so a call reaches the default body
    // Where the operation stands in the ops file, for messages about it.
    int line = 0;
};

// "service_hotel" -> "RuntimeServiceHotel".
inline std::string layer_class(const std::string& layer) {
    std::string out = "Runtime";
    bool up = true;
    for (char c : layer) {
        if (c == '_') {
            up = true;
            continue;
        }
        // The cast keeps std::toupper defined for chars with the high bit set.
        out += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        up = false;
    }
    return out;
}

// Also strips "\r", so a file with Windows line ends reads the same.
inline std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Splits at `sep` outside quotes, brackets and parentheses.
inline std::vector<std::string> split_top(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            cur += c;
            // A backslash takes the next char along with it, so an escaped quote does not end the
            // string.
            if (c == '\\' && i + 1 < s.size()) cur += s[++i];
            else if (c == '"') quoted = false;
            continue;
        }
        if (c == '"') quoted = true;
        else if (c == '(' || c == '[' || c == '{') ++depth;
        else if (c == ')' || c == ']' || c == '}') --depth;
        // Splitting "a: int, b := Vector2(1, 2)" at "," gives two parts, because the second comma
        // is met at depth 1.
        if (c == sep && depth == 0) {
            out.push_back(trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last part is added even when empty, so an empty input gives one empty string rather than
    // none.
    out.push_back(trim(cur));
    return out;
}

[[noreturn]] inline void fail(int line, const std::string& msg) {
    std::cerr << "runtime_contract.ops:" << line << ": " << msg << "\n";
    std::exit(1);
}

// The order matters: "true" contains an "e" and "Vector2(1.5, 2)" a point, so both would be taken
// for float if the number test came first.
inline std::string infer_type(const std::string& def) {
    if (def == "true" || def == "false") return "bool";
    if (!def.empty() && def[0] == '"') return "String";
    if (def.rfind("Color", 0) == 0) return "Color";
    if (def.rfind("Vector2", 0) == 0) return "Vector2";
    if (def.rfind("Rect2", 0) == 0) return "Rect2";
    if (def == "{}") return "Dictionary";
    if (def == "[]") return "Array";
    if (def.find_first_of(".eE") != std::string::npos) return "float";
    return "int";
}

// Each operation type with its C++ form as a parameter and as a result ("" where it cannot stand).
struct TypeForms {
    const char* name;
    const char* param;
    const char* result;
};
// An operation may use just the types in this table. The typed arrays share one C++ form, so their
// item type exists in the ops file alone.
inline constexpr TypeForms TYPES[] = {
    {"void", "", "void"},
    {"String", "const std::string&", "std::string"},
    {"int", "int64_t", "int64_t"},
    {"float", "double", "double"},
    {"bool", "bool", "bool"},
    {"Vector2", "plume::Vector2", "plume::Vector2"},
    {"Rect2", "plume::Rect2", "plume::Rect2"},
    {"Color", "plume::Color", "plume::Color"},
    {"Dictionary", "plume::Dictionary", "plume::Dictionary"},
    {"Array", "plume::Array", "plume::Array"},
    {"Array[String]", "plume::Array", "plume::Array"},
    {"Array[int]", "plume::Array", "plume::Array"},
    {"Array[Color]", "plume::Array", "plume::Array"},
    {"Array[Dictionary]", "plume::Array", "plume::Array"},
    {"Texture", "plume::TextureRef", "plume::TextureRef"},
    {"Variant", "const plume::Variant&", "plume::Variant"},
    {"InputEvent", "const plume::InputEvent&", ""},
    {"TouchEvent", "const plume::InputEvent&", ""},
};

// The pointer is into the constant table, so it stays valid; null means the name is unknown.
inline const TypeForms* find_type(const std::string& t) {
    for (const TypeForms& k : TYPES)
        if (t == k.name) return &k;
    return nullptr;
}

inline bool known_type(const std::string& t) { return find_type(t) != nullptr; }

// The operations in file order; exits with a message naming the line on the first malformed one.
inline std::vector<Op> read(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        std::exit(1);
    }
    std::vector<Op> ops;
    std::map<std::string, int> seen;
    bool internal = false;
    std::vector<std::string> comment;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        const std::string t = trim(line);
        // Tested before the single "#", which would match these lines too. "## internal" stays in
        // force to the end of the file.
        if (t.rfind("##", 0) == 0 || t.empty()) {
            if (t.rfind("## internal", 0) == 0) internal = true;
            comment.clear();
            continue;
        }
        if (t[0] == '#') {
            // Removes one space at most, so deeper indentation inside a comment survives.
            comment.push_back(t.size() > 1 && t[1] == ' ' ? t.substr(2) : t.substr(1));
            continue;
        }
        std::vector<std::string> f = split_top(t, '|');
        if (f.size() < 4) fail(n, "expected name | layer | parameters | result");
        Op op;
        op.line = n;
        op.name = f[0];
        op.layer = f[1];
        op.result = f[3];
        op.internal = internal;
        // The swap hands over the pending comment and leaves an empty one for the next operation.
        op.comment.swap(comment);
        for (size_t i = 4; i < f.size(); ++i) {
            if (f[i] == "called_below") op.called_below = true;
            else if (f[i] == "not_built") op.built = false;
            else fail(n, "unknown mark: " + f[i] + " (expected called_below or not_built)");
        }
        if (op.result.empty()) op.result = "void";
        if (!known_type(op.result)) fail(n, "unknown result type: " + op.result);
        if (seen.count(op.name)) fail(n, "operation listed twice: " + op.name);
        seen[op.name] = n;
        // Splitting an empty field would give one nameless parameter, so an operation without
        // parameters skips this.
        if (!f[2].empty()) {
            for (const std::string& ptext : split_top(f[2], ',')) {
                Param p;
                // Looked for first because ":=" also contains the colon of the typed form. "count
                // := 3" infers int; "count: int = 3" states it.
                const size_t infer = ptext.find(":=");
                if (infer != std::string::npos) {
                    p.name = trim(ptext.substr(0, infer));
                    p.def = trim(ptext.substr(infer + 2));
                    p.type = infer_type(p.def);
                    p.inferred = true;
                } else {
                    const size_t colon = ptext.find(':');
                    if (colon == std::string::npos) fail(n, "parameter without a type: " + ptext);
                    p.name = trim(ptext.substr(0, colon));
                    std::string rest = ptext.substr(colon + 1);
                    // Searched after the colon, so what stands before it is the type and what
                    // follows is the default.
                    const size_t eq = rest.find('=');
                    if (eq != std::string::npos) {
                        p.def = trim(rest.substr(eq + 1));
                        rest = rest.substr(0, eq);
                    }
                    p.type = trim(rest);
                }
                // void is in the table for results and has to be refused here by name.
                if (!known_type(p.type) || p.type == "void") fail(n, "unknown parameter type: " + p.type);
                op.params.push_back(p);
            }
        }
        ops.push_back(op);
    }

    return ops;
}

}  // namespace ops_file
