// File pickers that answer from a script and keep every request.
#pragma once

#include "app/file_dialogs.h"

#include <deque>
#include <optional>
#include <vector>

class ScriptedFileDialogs : public FileDialogs {
public:
    std::optional<FileDialogResult> AskOpenFile(const FileDialogRequest& request) override
    {
        openRequests.push_back(request);
        return Next(openAnswers);
    }
    std::optional<FileDialogResult> AskSaveFile(const FileDialogRequest& request) override
    {
        saveRequests.push_back(request);
        return Next(saveAnswers);
    }

    // Answers to give, in order; nothing (a cancel) when the script is empty.
    std::deque<std::optional<FileDialogResult>> openAnswers;
    std::deque<std::optional<FileDialogResult>> saveAnswers;
    std::vector<FileDialogRequest> openRequests;
    std::vector<FileDialogRequest> saveRequests;

private:
    static std::optional<FileDialogResult> Next(std::deque<std::optional<FileDialogResult>>& answers)
    {
        if (answers.empty())
            return std::nullopt;
        std::optional<FileDialogResult> answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
