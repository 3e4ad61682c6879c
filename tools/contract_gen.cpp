// Turns src/runtime/contract/runtime_contract.ops into the runtime's operation list:
//   runtime_contract.hpp        RuntimeContract with one virtual per declared operation and
//                               MARROWBY_OP_<name> macros that a defining layer uses with `override`.
//   runtime_contract_defaults.cpp  each default body: reports the missing override and returns the
//                               neutral value.
//   runtime_contract_table.inc  the table itself, for tests and diagnostics.
// Usage: contract_gen <ops file> <output dir>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ops_file.hpp"

namespace {

using namespace ops_file;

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
    std::vector<Op> ops = read(argv[1]);
    std::map<std::string, int> seen;
    for (const Op& op : ops) seen[op.name] = op.line;

    const std::string dir = argv[2];
    // The header only declares, so including a layer header stays cheap; the default bodies and the
    // class's key function live in one generated source.
    std::ostringstream h;
    h << "// Generated from runtime_contract.ops by tools/contract_gen. Do not edit.\n"
         "#pragma once\n#include <cstdint>\n#include <optional>\n#include <string>\n\n"
         "#include \"runtime/state/runtime_state.hpp\"\n#include \"plume/input.hpp\"\n#include "
         "\"plume/texture.hpp\"\n\n"
         "namespace marrowby {\n\n"
         "// Logs the one line a call of an operation that no layer defines leaves behind.\n"
         "void contract_missing(const char* name);\n\n"
         "class RuntimeContract : public RuntimeState {\npublic:\n"
         "    ~RuntimeContract() override;\n\n";
    for (const Op& op : ops) {
        if (op.internal) continue;
        h << "    virtual " << signature(op, true) << ";\n";
    }
    h << "\nprotected:\n";
    // The engine's node callbacks drive the four platform entry points.
    if (seen.count("_ready")) h << "    void ready() override;\n";
    if (seen.count("_process")) h << "    void process(double delta) override;\n";
    if (seen.count("_input")) h << "    void input(const plume::InputEvent& event) override;\n";
    if (seen.count("_draw")) h << "    void draw(plume::Canvas& canvas) override;\n";
    h << "\n    // Internal operations that a lower layer calls: their own layer must define them.\n";
    for (const Op& op : ops)
        if (op.internal && op.called_below) h << "    virtual " << signature(op, true) << " = 0;\n";
    h << "};\n\n}  // namespace marrowby\n\n"
         "// A defining layer declares its operations with these, so a definition cannot drift from its declaration.\n";
    for (const Op& op : ops) {
        if (op.internal && !op.called_below) continue;
        h << "#define MARROWBY_OP_" << op.name << " " << signature(op, true) << " override\n";
    }

    std::ostringstream c;
    c << "// Generated from runtime_contract.ops by tools/contract_gen. Do not edit.\n"
         "#include \"runtime/contract/runtime_contract.hpp\"\n\n#include \"plume/canvas.hpp\"\n\n"
         "namespace marrowby {\n\nRuntimeContract::~RuntimeContract() = default;\n\n";
    if (seen.count("_ready")) c << "void RuntimeContract::ready() { _ready(); }\n";
    if (seen.count("_process")) c << "void RuntimeContract::process(double delta) { _process(delta); }\n";
    if (seen.count("_input")) c << "void RuntimeContract::input(const plume::InputEvent& event) { _input(event); }\n";
    if (seen.count("_draw"))
        c << "void RuntimeContract::draw(plume::Canvas& canvas) {\n    draw_canvas = &canvas;\n    _draw();\n"
             "    draw_canvas = nullptr;\n}\n";
    c << "\n";
    for (const Op& op : ops) {
        if (op.internal) continue;
        std::string sig = signature(op, false, true);
        sig.insert(sig.find(op.name + "("), "RuntimeContract::");
        c << sig << " { contract_missing(" << quote(op.name) << ");";
        if (op.result != "void") c << " return " << neutral_value(op.result) << ";";
        c << " }\n";
    }
    c << "\n}  // namespace marrowby\n";

    std::ostringstream tbl;
    tbl << "// Generated from runtime_contract.ops by tools/contract_gen. Do not edit.\n"
           "// { name, layer, result, parameter count, typed parameters, parameters with defaults, internal, "
           "called_below, parameters }\n";
    for (const Op& op : ops) {
        int typed = 0, defaults = 0;
        std::string params;
        for (const Param& p : op.params) {
            typed += p.inferred ? 0 : 1;
            defaults += p.def.empty() ? 0 : 1;
            if (!params.empty()) params += ", ";
            params +=
                p.name + (p.inferred ? " := " : ": " + p.type) + (p.def.empty() || p.inferred ? "" : " = ") + p.def;
        }
        tbl << "{" << quote(op.name) << ", " << quote(op.layer) << ", " << quote(op.result) << ", " << op.params.size()
            << ", " << typed << ", " << defaults << ", " << (op.internal ? "true" : "false") << ", "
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
        !write_if_changed(dir + "/runtime_contract_defaults.cpp", c.str()) ||
        !write_if_changed(dir + "/runtime_contract_table.inc", tbl.str())) {
        std::cerr << "contract_gen: cannot write into " << dir << "\n";
        return 1;
    }
    return 0;
}
