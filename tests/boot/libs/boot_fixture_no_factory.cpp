// A loadable library that offers no runtime factory.
extern "C" __attribute__((visibility("default"))) int marrowby_fixture_marker() {
    return 7;
}
