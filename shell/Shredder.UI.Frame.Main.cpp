/*
 * Helpers for the shredder's main page. They work out counters and progress from the engine's
 * numbers or the result rows, queue names with a per-name retry, and show Qt's own file dialog.
 */
#include "shell/Shredder.UI.Frame.Main.h"

#include <QFile>
#include <QFileDialog>
#include <QString>

#include <algorithm>

TShredderDisplayCounts ShredderDisplayCounts(int total, int shredded, const std::vector<TResultRow>& results)
{
    // A non-zero total from the engine is used as it stands; with zero, the counts come from the
    // rows. For example, three rows with two Shredded give 2 done of 3, shown as "2/3".
    if (total != 0)
        return {shredded, total};
    const auto done = std::count_if(results.begin(), results.end(),
                                    [](const TResultRow& row) { return row.Category == TResultCategory::Shredded; });
    return {static_cast<int>(done), static_cast<int>(results.size())};
}

std::string ShredderCounterText(TShredderDisplayCounts counts)
{
    return std::to_string(counts.Done) + "/" + std::to_string(counts.Total);
}

double ShredderInnerProgress(int total, int failed)
{
    // No failures, or nothing to count, means full progress. Total 10 with 3 failed gives 0.7.
    if (failed <= 0 || total <= 0)
        return 1.0;
    return static_cast<double>(total - failed) / static_cast<double>(total);
}

std::string QueueFailureText(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += name + "\n";
    return "Unable to add file \"" + list + "\" to the file scanner.";
}

std::vector<std::string> QueueShredderNames(const std::vector<std::string>& names, const TShredderQueueCall& queue,
                                            const std::function<void(const std::string&)>& logError)
{
    // An empty list, or a batch the queue accepts whole, leaves nothing refused.
    if (names.empty() || queue(names))
        return {};
    logError(QueueFailureText(names));
    std::vector<std::string> refused;
    // A single name has no smaller batch to try, so it is refused without a second call.
    if (names.size() == 1)
        return names;
    // Each name is retried alone. Names the queue accepts this time are not reported, and each
    // refusal is logged again on its own.
    for (const std::string& name : names) {
        if (!queue({name})) {
            logError(QueueFailureText({name}));
            refused.push_back(name);
        }
    }
    return refused;
}

std::optional<std::vector<std::string>> ChooseFilesToShred(QWidget* parent, TShredderFileChoice choice)
{
    // Qt's own dialog: it behaves the same on every desktop and can be driven in tests and under
    // a bare X server.
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(choice == TShredderFileChoice::One ? QFileDialog::ExistingFile : QFileDialog::ExistingFiles);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setSizeGripEnabled(true);
    // Cancelling gives nullopt, which differs from an empty list.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    std::vector<std::string> names;
    for (const QString& name : dialog.selectedFiles())
        names.push_back(QFile::encodeName(name).toStdString());
    return names;
}
