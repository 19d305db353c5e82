#include "stb_allocation.h"

#include <cstdint>
#include <cstdlib>

namespace {

using BlockLinks = StbDecodeScope::BlockLinks;

thread_local StbDecodeScope* currentScope = nullptr;

// A block at least this large that a decode frees is kept for its next
// allocation, if that fits it: a fresh block costs a page fault for every 4
// KiB first written, more than copying a PNG's rows that were inflated before
// (formats/png.cpp), which pass through three such buffers instead of one.
// Kept only until the next allocation, it never raises the peak; the fuzz
// targets' images are all smaller.
const size_t kSpareBlockBytes = size_t(8) << 20;

void releaseSpare(StbDecodeScope& scope)
{
    free(scope.spare);
    scope.spare = nullptr;
}

void linkAlone(BlockLinks* block)
{
    block->previous = block->next = block;
}

void unlink(BlockLinks* block)
{
    block->previous->next = block->next;
    block->next->previous = block->previous;
    linkAlone(block);
}

void linkIntoCurrentScope(BlockLinks* block)
{
    if (!currentScope) {
        linkAlone(block);
        return;
    }
    BlockLinks* head = &currentScope->head;
    block->previous = head;
    block->next = head->next;
    head->next->previous = block;
    head->next = block;
}

BlockLinks* linksOf(void* block)
{
    return static_cast<BlockLinks*>(block) - 1;
}

}  // namespace

StbDecodeScope::StbDecodeScope() : outer(currentScope)
{
    linkAlone(&head);
    currentScope = this;
}

StbDecodeScope::~StbDecodeScope()
{
    releaseSpare(*this);
    while (head.next != &head) {
        BlockLinks* block = head.next;
        unlink(block);
        free(block);
    }
    currentScope = outer;
}

void StbDecodeScope::keep(void* block)
{
    unlink(linksOf(block));
}

void* stbAllocationMalloc(size_t size)
{
    if (size > SIZE_MAX - sizeof(BlockLinks))
        return nullptr;
    BlockLinks* block = nullptr;
    if (currentScope && currentScope->spare) {
        BlockLinks* spare = currentScope->spare;
        currentScope->spare = nullptr;
        if (spare->capacity >= size && spare->capacity - size <= spare->capacity / 8)
            block = spare;  // not much larger than asked for
        else
            free(spare);
    }
    if (!block) {
        block = static_cast<BlockLinks*>(malloc(sizeof(BlockLinks) + size));
        if (!block)
            return nullptr;
        block->capacity = size;
    }
    linkIntoCurrentScope(block);
    return block + 1;
}

void* stbAllocationRealloc(void* block, size_t size)
{
    if (!block)
        return stbAllocationMalloc(size);
    if (size > SIZE_MAX - sizeof(BlockLinks))
        return nullptr;
    if (currentScope)
        releaseSpare(*currentScope);
    BlockLinks* old = linksOf(block);
    const bool linked = old->next != old;
    BlockLinks* moved = static_cast<BlockLinks*>(realloc(old, sizeof(BlockLinks) + size));
    if (!moved)
        return nullptr;  // the old block stays where it was, still linked
    moved->capacity = size;
    if (linked) {
        moved->previous->next = moved;
        moved->next->previous = moved;
    } else {
        linkAlone(moved);
    }
    return moved + 1;
}

void stbAllocationFree(void* block)
{
    if (!block)
        return;
    BlockLinks* links = linksOf(block);
    unlink(links);
    if (currentScope && links->capacity >= kSpareBlockBytes) {
        releaseSpare(*currentScope);
        currentScope->spare = links;
        return;
    }
    free(links);
}
