#pragma once
// The ambient track's player: a node the runtime keeps as a child. The engine's audio service does
// the mixing; the player remembers which track and volume are its own and turns the service's
// end-of-track notice into its "finished" signal, so the runtime decides when the track comes back.
#include <memory>
#include <string>

#include "plume/audio.hpp"
#include "plume/node.hpp"

namespace marrowby {

class MarrowbyAmbientPlayer : public plume::Node {
public:
    // `path` is the track's full path on disk.
    MarrowbyAmbientPlayer(std::shared_ptr<plume::Audio> audio, std::string path);
    std::string class_name() const override { return "MarrowbyAmbientPlayer"; }

    // From the beginning, once: the end comes as "finished", never as a silent loop.
    bool play();
    // Stopping is not an end: no "finished" follows.
    void stop();
    bool is_playing() const;

    void set_volume_db(double volume_db);
    double volume_db() const { return volume_db_; }
    const std::string& stream_path() const { return path_; }

private:
    std::shared_ptr<plume::Audio> audio_;
    std::string path_;
    double volume_db_ = 0.0;
    bool started_ = false;
};

}  // namespace marrowby
