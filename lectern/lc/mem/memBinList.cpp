/*
 * Forwards each tBinList call to its single red-black tree, which does the searching, node pooling
 * and counting.
 */
#include "lectern/lc/mem/memBinList.h"

std::uintptr_t tBinList::Find(std::uintptr_t Key) const
{
    return FTree.Find(Key);
}

std::uintptr_t tBinList::FindMin(std::uintptr_t& Value) const
{
    // FindMin always overwrites key, with the sentinel's key when the tree is empty.
    std::uintptr_t key = 0;
    FTree.FindMin(key, Value);
    return key;
}

void tBinList::Insert(std::uintptr_t Key, std::uintptr_t Value)
{
    FTree.Insert(Key, Value);
}

void tBinList::Remove(std::uintptr_t Key)
{
    FTree.Remove(Key);
}

int tBinList::Count() const
{
    return FTree.Count();
}

void tBinList::Clear()
{
    FTree.Clear();
}
