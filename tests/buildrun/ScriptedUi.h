#pragma once
// A BuildUi that answers from a script and records everything the run asks and shows.
#include "buildrun/BuildUi.h"
#include "engine/ResultLines.h"
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace ornivo::test
{

struct Box
{
    bool question; // false: information box
    QString text;
    QString caption;
    bool defaultYes;
};

class ScriptedUi : public BuildUi
{
public:
    QString target, results;
    QStringList targetHistory, resultsHistory;
    int targetSelected = -2, resultsSelected = -2; // -2: setHistory never called
    TBuildOptions opts;
    bool append = false, open = false;

    std::deque<bool> answers;               // for ask(); running out answers No
    std::deque<QString> chosenFiles;        // for chooseResultsFile(); running out cancels
    std::function<void(long long)> onEntry; // called from processMessages with the entry count

    std::vector<Box> boxes;
    std::vector<Question> questions; // the ids of the questions in boxes, in order
    std::vector<Notice> notices;     // the ids of the information boxes, in order
    std::vector<WalkEnd> walkEnds;
    std::vector<Field> focused;
    std::vector<int> positions;
    std::vector<bool> buildingStates, stopButtonStates;
    QStringList errors;
    std::vector<QStringList> viewerShows;
    QStringList opened;
    bool openSucceeds = true; // what openInShell answers
    int chooserCalls = 0;
    long long entries = 0;

    QString text(Field f) const override { return f == Field::TargetFolder ? target : results; }
    void setText(Field f, const QString& t) override
    {
        (f == Field::TargetFolder ? target : results) = t;
    }
    QStringList history(Field f) const override
    {
        return f == Field::TargetFolder ? targetHistory : resultsHistory;
    }
    void setHistory(Field f, const QStringList& items, int select) override
    {
        (f == Field::TargetFolder ? targetHistory : resultsHistory) = items;
        (f == Field::TargetFolder ? targetSelected : resultsSelected) = select;
    }
    void focus(Field f) override { focused.push_back(f); }
    TBuildOptions options() const override { return opts; }
    void setTypeTexts(const QString& o, const QString& n) override
    {
        opts.OtherTypes = o;
        opts.NamePatterns = n;
    }
    bool appendTicked() const override { return append; }
    bool openTicked() const override { return open; }
    bool ask(Question id, const QString& t, const QString& c, bool defaultYes) override
    {
        boxes.push_back({true, t, c, defaultYes});
        questions.push_back(id);
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void inform(Notice id, const QString& t, const QString& c) override
    {
        boxes.push_back({false, t, c, true});
        notices.push_back(id);
    }
    void reportError(const QString& t) override { errors << t; }
    void setBuilding(bool b) override
    {
        building_ = b;
        buildingStates.push_back(b);
    }
    bool building() const override { return building_; }
    void setProgressPosition(int p) override { positions.push_back(p); }
    void stepProgress() override { ++entries; }
    void showCurrentFolder(const QString&) override {}
    void setStopButton(bool stop) override { stopButtonStates.push_back(stop); }
    void processMessages() override
    {
        if (onEntry)
            onEntry(entries);
    }
    void walkEnded(WalkEnd end) override { walkEnds.push_back(end); }
    void showResultsInViewer(const TResultLines& lines) override
    {
        viewerShows.push_back(lines.ToStringList());
    }
    bool openInShell(const QString& path) override
    {
        opened << path;
        return openSucceeds;
    }
    QString chooseResultsFile() override
    {
        ++chooserCalls;
        if (chosenFiles.empty())
            return {};
        const QString f = chosenFiles.front();
        chosenFiles.pop_front();
        return f;
    }

    bool building_ = false;
};

} // namespace ornivo::test
