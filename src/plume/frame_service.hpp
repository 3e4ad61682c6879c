#pragma once

namespace plume {

// Something the main loop services once per frame, on the main thread, before the nodes' steps:
// its completions and events reach the game there. The tree holds it weakly, so a service simply
// ends by going away (SceneTree::add_frame_service).
class FrameService {
public:
    virtual ~FrameService() = default;
    virtual void service_frame() = 0;
};

}  // namespace plume
