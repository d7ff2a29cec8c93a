#pragma once
// The ordered lines of the current build. The walk inserts each folder heading in front of its
// subtree after the subtree is written, so inserts in the middle must not cost O(n) each.
#include <QString>
#include <QStringList>

namespace ornivo {

class TResultLines {
public:
    int Count() const;
    void Clear();
    void Append(const QString& line);
    void Insert(int index, const QString& line);
    void Replace(int index, const QString& line);
    void DeleteLast();
    QString At(int index) const;
    QStringList ToStringList() const;
    void Assign(const QStringList& lines);

private:
    // Chosen by the engine; see ResultLines.cpp.
    struct Impl;
    QStringList m_lines;
};

}  // namespace ornivo
