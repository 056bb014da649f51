// Library entry files: arbitrary bytes through the loader and the recall
// mapping of every entry type. A file the loader takes must hold exactly
// what it promises; a mapping sends an object only to names of its own code,
// each input or zone code once, and never past the objects read.
//
// Input: the whole file.
#include "FuzzSupport.h"
#include "editors/cLibraryManager.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QCoreApplication* app = fuzz::StartApplication("fuzz_librarymanager");
    (void)app;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    std::vector<sLibraryObject> objects;
    const bool loaded = nLibraryFile::Parse(bytes, objects);
    if (!loaded) {
        if (!objects.empty())
            abort();
        return 0;
    }
    if (size < 3 || objects.size() != size_t(data[2]))
        abort();
    size_t total = 3;
    for (const sLibraryObject& object : objects)
        total += 3 + size_t(object.mBytes.size());
    if (total > size)
        abort();
    // Written back, the objects read again the same.
    std::vector<sLibraryObject> again;
    if (!nLibraryFile::Parse(nLibraryFile::Serialise(data[0], objects), again) || again.size() != objects.size())
        abort();

    for (int type = 0; type < 5; ++type) {
        const int ways = type >= 2 ? type : 0;
        const std::vector<QStringList> targets = nLibraryFile::RecallTargets(type, objects, 3, ways, 4);
        if (targets.size() != objects.size())
            abort();
        std::vector<int> codes;
        for (size_t i = 0; i < targets.size(); ++i) {
            if (targets[i].isEmpty())
                continue;
            if (targets[i].size() != 2)
                abort();
            if (type < 2) {
                for (int code : codes)
                    if (code == objects[i].mCode)
                        abort();
                codes.push_back(objects[i].mCode);
            }
            bool known = false;
            for (const auto& wanted : nLibraryFile::EntryObjects(type, 3, ways))
                known = known || (wanted.first == objects[i].mCode && wanted.second == targets[i].at(0));
            if (!known)
                abort();
        }
    }
    return 0;
}
