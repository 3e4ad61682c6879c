// Turns src/runtime/contract/runtime_contract.ops into the runtime's operation list:
//   runtime_contract.hpp        RuntimeContract with one virtual per declared operation, whose default
//                               body reports the missing override and returns the neutral value, and
//                               MARROWBY_OP_<name> macros that a defining layer uses with `override`.
//   runtime_contract_table.inc  the table itself, for tests and diagnostics.
// Usage: contract_gen <ops file> <output dir>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Param {
    std::string name, type, def;
    bool inferred = false;
};

struct Op {
    std::string name, layer, result;
    std::vector<Param> params;
    bool internal = false;
    bool called_below = false;
    int line = 0;
};

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Splits at `sep` outside quotes, brackets and parentheses.
std::vector<std::string> split_top(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            cur += c;
            if (c == '\\' && i + 1 < s.size()) cur += s[++i];
            else if (c == '"') quoted = false;
            continue;
        }
        if (c == '"') quoted = true;
        else if (c == '(' || c == '[' || c == '{') ++depth;
        else if (c == ')' || c == ']' || c == '}') --depth;
        if (c == sep && depth == 0) {
            out.push_back(trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(trim(cur));
    return out;
}

[[noreturn]] void fail(int line, const std::string& msg) {
    std::cerr << "runtime_contract.ops:" << line << ": " << msg << "\n";
    std::exit(1);
}

std::string infer_type(const std::string& def) {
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
constexpr TypeForms TYPES[] = {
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

const TypeForms* find_type(const std::string& t) {
    for (const TypeForms& k : TYPES)
        if (t == k.name) return &k;
    return nullptr;
}

bool known_type(const std::string& t) { return find_type(t) != nullptr; }

std::string cpp_param_type(const Param& p) {
    if (p.def == "@current_room") return "std::optional<std::string>";
    const TypeForms* k = find_type(p.type);
    return k && *k->param ? k->param : "?";
}

std::string cpp_result_type(const std::string& t) {
    const TypeForms* k = find_type(t);
    return k && *k->result ? k->result : "?";
}

std::string neutral_value(const std::string& t) {
    if (t == "int") return "0";
    if (t == "float") return "0.0";
    if (t == "bool") return "false";
    if (t == "Color") return "plume::Color(0.0f, 0.0f, 0.0f, 1.0f)";
    if (t == "Texture") return "nullptr";
    return "{}";  // a new empty text, record or list, the zero point or rectangle, null
}

std::string cpp_default(const Param& p, int line) {
    const std::string& d = p.def;
    if (d == "@current_room") return "std::nullopt";
    if (d == "{}") return "plume::Dictionary()";
    if (d == "[]") return "plume::Array()";
    if (d == "null") return "plume::Variant()";
    if (d == "Vector2.ZERO") return "plume::Vector2()";
    if (d == "Color.WHITE") return "plume::Color::white()";
    if (d == "Color.BLACK") return "plume::Color::black()";
    if (d == "Color.TRANSPARENT") return "plume::Color::transparent()";
    if (d.rfind("Color(\"", 0) == 0) return "plume::Color::from_hex(" + d.substr(6, d.size() - 7) + ")";
    if (d.rfind("Color(", 0) == 0 || d.rfind("Vector2(", 0) == 0 || d.rfind("Rect2(", 0) == 0) return "plume::" + d;
    if (d == "true" || d == "false" || d[0] == '"') return d;
    if (d.find_first_not_of("-+0123456789.eE") == std::string::npos) {
        if (p.type == "float" && d.find_first_of(".eE") == std::string::npos) return d + ".0";
        return d;
    }
    fail(line, "unknown default value: " + d);
}

std::string signature(const Op& op, bool with_defaults, bool unused = false) {
    std::ostringstream s;
    s << cpp_result_type(op.result) << " " << op.name << "(";
    for (size_t i = 0; i < op.params.size(); ++i) {
        const Param& p = op.params[i];
        if (i) s << ", ";
        s << (unused ? "[[maybe_unused]] " : "") << cpp_param_type(p) << " " << p.name;
        if (with_defaults && !p.def.empty()) s << " = " << cpp_default(p, op.line);
    }
    s << ")";
    return s.str();
}

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: contract_gen <ops file> <output dir>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "contract_gen: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<Op> ops;
    std::map<std::string, int> seen;
    bool internal = false;
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        const std::string t = trim(line);
        if (t.rfind("## internal", 0) == 0) {
            internal = true;
            continue;
        }
        if (t.empty() || t[0] == '#') continue;
        std::vector<std::string> f = split_top(t, '|');
        if (f.size() < 4) fail(n, "expected name | layer | parameters | result");
        Op op;
        op.line = n;
        op.name = f[0];
        op.layer = f[1];
        op.result = f[3];
        op.internal = internal;
        op.called_below = f.size() > 4 && f[4] == "called_below";
        if (op.result.empty()) op.result = "void";
        if (!known_type(op.result)) fail(n, "unknown result type: " + op.result);
        if (seen.count(op.name)) fail(n, "operation listed twice: " + op.name);
        seen[op.name] = n;
        if (!f[2].empty()) {
            for (const std::string& ptext : split_top(f[2], ',')) {
                Param p;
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
                    const size_t eq = rest.find('=');
                    if (eq != std::string::npos) {
                        p.def = trim(rest.substr(eq + 1));
                        rest = rest.substr(0, eq);
                    }
                    p.type = trim(rest);
                }
                if (!known_type(p.type) || p.type == "void") fail(n, "unknown parameter type: " + p.type);
                op.params.push_back(p);
            }
        }
        ops.push_back(op);
    }

    const std::string dir = argv[2];
    std::ostringstream h;
    h << "// Generated from runtime_contract.ops by tools/contract_gen. Do not edit.\n"
         "#pragma once\n#include <cstdint>\n#include <optional>\n#include <string>\n\n"
         "#include \"runtime/state/runtime_state.hpp\"\n#include \"plume/input.hpp\"\n#include \"plume/texture.hpp\"\n\n"
         "#include \"plume/canvas.hpp\"\n\n"
         "namespace marrowby {\n\n"
         "// Logs the one line a call of an operation that no layer defines leaves behind.\n"
         "void contract_missing(const char* name);\n\n"
         "class RuntimeContract : public RuntimeState {\npublic:\n";
    for (const Op& op : ops) {
        if (op.internal) continue;
        h << "    virtual " << signature(op, true, true) << " { contract_missing(" << quote(op.name) << ");";
        if (op.result != "void") h << " return " << neutral_value(op.result) << ";";
        h << " }\n";
    }
    h << "\nprotected:\n";
    // The engine's node callbacks drive the four platform entry points.
    if (seen.count("_ready")) h << "    void ready() override { _ready(); }\n";
    if (seen.count("_process")) h << "    void process(double delta) override { _process(delta); }\n";
    if (seen.count("_input")) h << "    void input(const plume::InputEvent& event) override { _input(event); }\n";
    if (seen.count("_draw"))
        h << "    void draw(plume::Canvas& canvas) override {\n        draw_canvas = &canvas;\n        _draw();\n"
             "        draw_canvas = nullptr;\n    }\n";
    h << "\n    // Internal operations that a lower layer calls: their own layer must define them.\n";
    for (const Op& op : ops)
        if (op.internal && op.called_below) h << "    virtual " << signature(op, true) << " = 0;\n";
    h << "};\n\n}  // namespace marrowby\n\n"
         "// A defining layer declares its operations with these, so a definition cannot drift from its declaration.\n";
    for (const Op& op : ops) {
        if (op.internal && !op.called_below) continue;
        h << "#define MARROWBY_OP_" << op.name << " " << signature(op, true) << " override\n";
    }

    std::ostringstream tbl;
    tbl << "// Generated from runtime_contract.ops by tools/contract_gen. Do not edit.\n"
           "// { name, layer, result, parameter count, typed parameters, parameters with defaults, internal, called_below, parameters }\n";
    for (const Op& op : ops) {
        int typed = 0, defaults = 0;
        std::string params;
        for (const Param& p : op.params) {
            typed += p.inferred ? 0 : 1;
            defaults += p.def.empty() ? 0 : 1;
            if (!params.empty()) params += ", ";
            params += p.name + (p.inferred ? " := " : ": " + p.type) + (p.def.empty() || p.inferred ? "" : " = ") +
                      p.def;
        }
        tbl << "{" << quote(op.name) << ", " << quote(op.layer) << ", " << quote(op.result) << ", "
            << op.params.size() << ", " << typed << ", " << defaults << ", " << (op.internal ? "true" : "false") << ", "
            << (op.called_below ? "true" : "false") << ", " << quote(params) << "},\n";
    }

    auto write_if_changed = [](const std::string& path, const std::string& text) {
        std::ifstream old(path);
        std::stringstream cur;
        cur << old.rdbuf();
        if (old && cur.str() == text) return true;
        std::ofstream out(path);
        out << text;
        return static_cast<bool>(out);
    };
    if (!write_if_changed(dir + "/runtime_contract.hpp", h.str()) ||
        !write_if_changed(dir + "/runtime_contract_table.inc", tbl.str())) {
        std::cerr << "contract_gen: cannot write into " << dir << "\n";
        return 1;
    }
    return 0;
}
