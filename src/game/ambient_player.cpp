#include "game/ambient_player.hpp"

namespace marrowby {

MarrowbyAmbientPlayer::MarrowbyAmbientPlayer(std::shared_ptr<plume::Audio> audio, std::string path)
    : plume::Node("AmbientPlayer"), audio_(std::move(audio)), path_(std::move(path)) {
    add_user_signal("finished");
}

bool MarrowbyAmbientPlayer::play() {
    if (!audio_) return false;
    // The service has one ambient slot; whoever starts a track last owns its end notice. A player
    // that is gone by then just lets the notice fall.
    std::weak_ptr<plume::Object> weak = weak_from_this();
    audio_->set_ambient_finished_callback([weak] {
        if (auto self = weak.lock()) std::static_pointer_cast<MarrowbyAmbientPlayer>(self)->emit_signal("finished");
    });
    started_ = audio_->play_ambient(path_, volume_db_, false);
    return started_;
}

void MarrowbyAmbientPlayer::stop() {
    if (!audio_ || !started_) return;
    started_ = false;
    audio_->stop_ambient();
}

bool MarrowbyAmbientPlayer::is_playing() const { return started_ && audio_ && audio_->ambient_playing(); }

void MarrowbyAmbientPlayer::set_volume_db(double volume_db) {
    volume_db_ = volume_db;
    if (audio_ && started_) audio_->set_ambient_volume_db(volume_db);
}

}  // namespace marrowby
