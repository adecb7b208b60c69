/*
 * Clear forwards unchanged to the red-black tree FTree.
 */
#include "lectern/lc/mem/memStringPtrList.h"

void tStringPtrList::Clear()
{
    FTree.Clear();
}
