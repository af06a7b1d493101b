#include "outputs/source_facts.h"

sSourceFacts sourceFacts;

void StartSourceFacts() {
  if (!sourceFacts.wanted) return;
  sourceFacts.size = 0;
  Sha256Start(&sourceFacts.hash);
}

void AddSourceBytes(const void* data, std::size_t size) {
  if (!sourceFacts.wanted) return;
  sourceFacts.size += size;
  Sha256Add(&sourceFacts.hash, data, size);
}

void FinishSourceFacts() {
  if (!sourceFacts.wanted) return;
  Sha256Finish(&sourceFacts.hash, sourceFacts.sha256);
}
