#include "LBLzhArchive.h"

#include "classlib/PlatformText.h"

#include <new>

namespace {

const char kSystemEntry[] = "#SYSTEM";
const char kMapEntry[] = "#MAP";

}  // namespace

TLBLzhArchive::TLBLzhArchive(const std::u16string& path)
    : TLBFile(nullptr), FBookSettings(std::make_unique<TStringList>()), FTopicMap(std::make_unique<TStringList>())
{
    FValid = Open(path, kModeRead);
    if (FValid) {
        LoadSystemLists();
    }
}

TLBLzhArchive::TLBLzhArchive(const std::string& path) : TLBLzhArchive(plat::SystemToWide(path)) {}

TLBLzhArchive::~TLBLzhArchive() = default;

void TLBLzhArchive::LoadSystemLists()
{
    // Both entries stay cached in their records. An entry that cannot be read loads as an empty
    // list: one that fails to inflate or inflates beyond what the reader holds reads empty, and
    // one whose cache or list finds no memory (a few MB of line breaks make a list of millions
    // of lines) is dropped here, so that no half-made cache or list stays.
    SetCacheEntries(true);
    const auto load = [this](const char* name, TStringList& list) {
        const auto drop = [this, name, &list] {
            list.Clear();
            if (TLBFileRecord* record = FindRecord(name)) {
                record->Cache.reset();
            }
        };
        try {
            if (Exists(name)) {
                if (TMemoryStream* entry = ReadEntry(name)) {
                    list.LoadFromStream(*entry);
                }
            }
        } catch (const EOutOfMemory&) {
            drop();
        } catch (const std::bad_alloc&) {
            drop();
        }
    };
    load(kSystemEntry, *FBookSettings);
    load(kMapEntry, *FTopicMap);
}
