// Boot loader: for now it only reports its version.
#include <string>

#include "plume/log.hpp"

int main() {
    plume::print(std::string("Marrowby (Plume ") + PLUME_VERSION + ")");
    return 0;
}
