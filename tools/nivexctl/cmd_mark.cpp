// nivexctl mark: the marks the reports take, set as the main window sets them: every
// object and result of a device marked or unmarked, or the results of a date range (and
// their objects) marked and everything else unmarked.

#include "commands.h"
#include "options.h"
#include "session/program.h"

#include <cstdio>

namespace nivexctl {

int runMark(const QStringList& args)
{
    const Options options(args, {"device", "from", "to"}, {"all", "none"});
    const int device = options.device();
    const int forms =
        int(options.has("all")) + int(options.has("none")) + int(options.has("from") || options.has("to"));
    if (forms != 1)
        throw UsageError("say --all, --none, or --from DATE --to DATE");

    nx::session::Program program;
    nx::store::Database& db = openDatabase(program);
    if (options.has("from") || options.has("to")) {
        // The date range marks on both sides, as the main window's button does.
        db.selectDates(options.date("from"), options.date("to").addDays(1));
    } else {
        // The procedures take the mark to set as 0 and the one to clear as 1.
        const int sele = options.has("all") ? 0 : 1;
        db.selectObjects(device, sele);
        for (int idob : db.objectIds(device))
            db.selectWyniki(idob, sele);
    }
    const nx::store::Database::MarkCount marks = db.markCount(device);
    std::printf("device %d: %d of %d objects and %d of %d results marked\n", device, marks.markedObjects,
                marks.objects, marks.markedResults, marks.results);
    return 0;
}

}  // namespace nivexctl
