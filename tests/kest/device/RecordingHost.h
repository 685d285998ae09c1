#pragma once
// A device host for tests: records the progress events and pauses, skips the
// real pauses, and lets a test act between block chunks.
#include "device/DeviceHost.h"

#include <functional>
#include <vector>

class RecordingHost : public CDeviceHost {
public:
    RecordingHost() { Install(this); }
    ~RecordingHost() override { Install(nullptr); }

    void PostUploadProgress(long long bytes) override { Progress.push_back(bytes); }
    void ProcessEvents() override {
        ++Processed;
        if (OnProcessEvents)
            OnProcessEvents();
    }
    void Pause(int ms) override { Pauses.push_back(ms); }

    std::vector<long long> Progress;
    std::vector<int> Pauses;
    int Processed = 0;
    std::function<void()> OnProcessEvents;
};
