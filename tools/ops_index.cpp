// Says where every declared operation of the runtime object lives, and fails when one does not
// live where the layering says: each operation its layer's generated header declares (every one
// the ops file does not mark not_built) has exactly one body, in that layer's own folder,
// src/runtime/<layer>/, and no header declares one again by hand (MARROWBY_OP_<name>;).
// Writes "operation <tab> layer <tab> file:line" per operation in the order of the ops file; an
// operation no layer defines yet reads "-" (its default body reports it at run time).
// Usage: ops_index <ops file> <source root> <output tsv>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ops_file.hpp"

namespace fs = std::filesystem;

namespace {

struct Site {
    std::string file;  // relative to the source root
    int line = 0;
    std::string where() const { return file + ":" + std::to_string(line); }
};

// The layer folder a file sits in: the first folder below src/runtime, "" outside one.
std::string folder_of(const std::string& rel) {
    const std::string prefix = "src/runtime/";
    if (rel.rfind(prefix, 0) != 0) return "";
    const size_t slash = rel.find('/', prefix.size());
    return slash == std::string::npos ? "" : rel.substr(prefix.size(), slash - prefix.size());
}

std::string strip_line_comment(const std::string& line) {
    const size_t c = line.find("//");
    return c == std::string::npos ? line : line.substr(0, c);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: ops_index <ops file> <source root> <output tsv>\n";
        return 2;
    }
    const std::vector<ops_file::Op> ops = ops_file::read(argv[1]);
    const fs::path root = argv[2];
    std::map<std::string, const ops_file::Op*> by_name;
    for (const ops_file::Op& op : ops) by_name[op.name] = &op;

    // A body starts at the left margin: "<result> RuntimeX::name(" (the result may sit on the line
    // above); calls inside bodies are indented. A header may also define one inline.
    const std::regex body_rx(R"(^(?:[A-Za-z_][^(=;]*[\s*&])?(Runtime[A-Za-z]+)::(\w+)\()");
    const std::regex inline_rx(R"(MARROWBY_OP_(\w+)\s*\{)");
    const std::regex decl_rx(R"(MARROWBY_OP_(\w+)\s*;)");
    std::map<std::string, std::vector<std::pair<std::string, Site>>> bodies;  // op -> (class, site)
    std::map<std::string, std::vector<Site>> declarations;

    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root / "src" / "runtime", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string ext = it->path().extension().string();
        if (it->is_regular_file() && (ext == ".cpp" || ext == ".hpp")) files.push_back(it->path());
    }
    if (ec || files.empty()) {
        std::cerr << "ops_index: no runtime sources under " << (root / "src" / "runtime").string() << "\n";
        return 1;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
        std::ifstream in(path);
        const std::string rel = fs::relative(path, root).generic_string();
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            ++n;
            const std::string code = strip_line_comment(line);
            std::smatch m;
            if (std::regex_search(code, m, body_rx) && by_name.count(m[2]))
                bodies[m[2]].push_back({m[1], Site{rel, n}});
            for (std::sregex_iterator it(code.begin(), code.end(), inline_rx), end; it != end; ++it)
                if (by_name.count((*it)[1])) bodies[(*it)[1]].push_back({"", Site{rel, n}});
            for (std::sregex_iterator it(code.begin(), code.end(), decl_rx), end; it != end; ++it) {
                if (!by_name.count((*it)[1])) {
                    std::cerr << rel << ":" << n << ": MARROWBY_OP_" << (*it)[1] << " is not a declared operation\n";
                    return 1;
                }
                declarations[(*it)[1]].push_back(Site{rel, n});
            }
        }
    }

    std::vector<std::string> faults;
    auto fault = [&](const Site& at, const std::string& text) { faults.push_back(at.where() + ": " + text); };
    for (const ops_file::Op& op : ops) {
        const std::string own = ops_file::layer_class(op.layer);
        const auto& decls = declarations[op.name];
        const auto& defs = bodies[op.name];
        // The generated header of its layer declares it (internal operations a lower layer calls too).
        const bool generated = op.built && (!op.internal || op.called_below);
        const Site listed{"runtime_contract.ops", op.line};
        for (const Site& d : decls) {
            if (folder_of(d.file) != op.layer)
                fault(d, op.name + " belongs to the " + op.layer + " layer but is declared outside src/runtime/" +
                             op.layer + "/");
            else
                fault(d, op.name +
                             " is declared by hand; its layer's generated header declares every operation "
                             "the ops file does not mark not_built");
        }
        for (const auto& [cls, site] : defs) {
            if (folder_of(site.file) != op.layer)
                fault(site, op.name + " belongs to the " + op.layer + " layer but its body is outside src/runtime/" +
                                op.layer + "/");
            else if (!cls.empty() && cls != own)
                fault(site, op.name + " is defined on " + cls + ", not on its layer's class " + own);
        }
        if (defs.size() > 1) fault(defs[1].second, op.name + " has " + std::to_string(defs.size()) + " bodies");
        if (generated && defs.empty())
            fault(listed, op.name + " is declared but has no body (mark it not_built until its layer defines it)");
        // An operation marked not_built has no declaration in its layer, so a body would not override.
        if (!op.built && !defs.empty() && !defs[0].first.empty())
            fault(defs[0].second, op.name + " has a body but the ops file marks it not_built");
    }
    if (!faults.empty()) {
        for (const std::string& f : faults) std::cerr << f << "\n";
        std::cerr << "ops_index: " << faults.size() << " operation(s) out of place\n";
        return 1;
    }

    std::ostringstream out;
    for (const ops_file::Op& op : ops) {
        const auto& defs = bodies[op.name];
        out << op.name << "\t" << op.layer << "\t" << (defs.empty() ? "-" : defs[0].second.where()) << "\n";
    }
    std::ofstream write(argv[3]);
    write << out.str();
    if (!write) {
        std::cerr << "ops_index: cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}
