// A runtime factory that makes nothing.
namespace plume {
class Node;
}

extern "C" __attribute__((visibility("default"))) plume::Node* marrowby_create_runtime() {
    return nullptr;
}
