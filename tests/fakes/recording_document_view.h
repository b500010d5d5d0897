// A document view that records the hints and initial updates it receives.
#pragma once

#include "app/ormalin_doc.h"

#include <functional>
#include <vector>

class RecordingDocumentView : public DocumentView {
public:
    void OnUpdate(long hint) override
    {
        hints.push_back(hint);
        if (onUpdate)
            onUpdate(hint);
    }
    void OnInitialUpdate() override
    {
        ++initialUpdates;
        if (onInitialUpdate)
            onInitialUpdate();
    }

    std::vector<long> hints;
    int initialUpdates = 0;
    std::function<void(long)> onUpdate;    // runs inside OnUpdate when set
    std::function<void()> onInitialUpdate;  // runs inside OnInitialUpdate when set
};
