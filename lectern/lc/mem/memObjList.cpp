/*
 * Forwards lookups and clearing to one red-black tree of object pointers.
 */
#include "lectern/lc/mem/memObjList.h"

TObject* tObjList::Find(std::uintptr_t Key) const
{
    return FTree.Find(Key);
}

void tObjList::Clear()
{
    FTree.Clear();
}
