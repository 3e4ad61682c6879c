// The local web service the online load benches run against: a test CA and a realtime secret of
// their own in the bench's folder. Needs MARROWBY_SERVICE_PROGRAM and MARROWBY_MAKE_TEST_CA.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plume/files.hpp"
#include "support/service_process.hpp"
#include "support/temp_dir.hpp"

namespace marrowby::testing {

class BenchService {
public:
    BenchService(TempDir& dir, const std::string& secret)
        : ca_dir(dir.file("ca")),
          secret_file(dir.file("realtime.secret")),
          secret_(secret),
          service(MARROWBY_SERVICE_PROGRAM, dir.file("data"), {"--realtime-secret-file", secret_file}, ca_dir) {}

    // Makes the CA, writes the secret and starts the service; says on stderr what failed.
    bool start() {
        if (std::system((std::string(MARROWBY_MAKE_TEST_CA) + " " + ca_dir + " >/dev/null").c_str()) != 0) {
            std::fprintf(stderr, "the test CA was not made\n");
            return false;
        }
        plume::write_text_file(secret_file, secret_ + "\n");
        if (!service.start()) {
            std::fprintf(stderr, "the service did not start\n");
            return false;
        }
        return true;
    }

    // The website-root override that sends "marrowby.test" to this service.
    std::vector<std::string> website_environment() const {
        return {"GAME_WEBSITE_ROOT=https://marrowby.test", "GAME_CA_FILE=" + ca_dir + "/ca.pem",
                "GAME_CONNECT_TO=marrowby.test:443:127.0.0.1:" + std::to_string(service.port())};
    }

    const std::string ca_dir;
    const std::string secret_file;

private:
    const std::string secret_;

public:
    ServiceProcess service;
};

}  // namespace marrowby::testing
