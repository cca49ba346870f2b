#pragma once

#include <vector>

#include "road/process_resources.h"
#include "road/road_app.h"
#include "road/road_environment.h"

namespace tolvex::test {

// Connect and disconnect cycles through the node controller, in the way a user who keeps
// pressing the connect button drives the engine: each cycle connects to the backend's first
// node until it is connected with the system proxy applied and live speed flowing, then
// disconnects until it is disconnected with the system proxy back as the user had it. Each
// cycle's core gets a controller port of its own.
//
// Every run of the network settings tool costs tens of milliseconds, so a soak that wants many
// cycles gives the environment few network services, or none: the tool still runs at every
// apply, to list them.
class RoadSoak {
public:
    // Throws std::runtime_error when the app's start-up does not come about.
    RoadSoak(RoadEnvironment& environment, RoadApp& app);

    // What a soak runs on: the core client's waits shortened (so that a cycle costs what the
    // engine does rather than what it waits for), in-process, and no network service.
    static RoadEnvironment::Options environmentOptions();

    // Runs `cycles` cycles and gives what the process held after each, in order. Throws
    // std::runtime_error naming the cycle and the step that did not come about.
    std::vector<ProcessResources> run(int cycles);

private:
    void _cycle(int number);

    RoadEnvironment& _environment;
    RoadApp& _app;
};

}  // namespace tolvex::test
