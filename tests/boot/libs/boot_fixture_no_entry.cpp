// A bundle from before the versioned entry: it offers only a bare factory, which the loader must
// not take for one.
namespace plume {
class Node;
}

extern "C" __attribute__((visibility("default"))) plume::Node* marrowby_create_runtime() { return nullptr; }
