// Which capture ids may still become or change tabs. The same capture is
// announced through several channels, some of them twice and some late, so
// every step that could add or fill a tab asks the gate first; a closed tab
// must never come back through a notification that was already on its way.

export class CaptureGate {
  private generationValue = 0;
  private highestSeen = 0;
  private closedThrough = 0;
  private readonly closedIds = new Set<number>();

  /** Grows with every Close all: work started before it is discarded. */
  get generation(): number {
    return this.generationValue;
  }

  observe(id: number): boolean {
    this.highestSeen = Math.max(this.highestSeen, id);
    return this.accepts(id);
  }

  accepts(id: number, generation = this.generationValue): boolean {
    return generation === this.generationValue && id > this.closedThrough && !this.closedIds.has(id);
  }

  dismiss(id: number): void {
    this.observe(id);
    this.closedIds.add(id);
  }

  /** Closes every id seen so far; ids of later captures are accepted again. */
  dismissAll(): void {
    this.closedThrough = this.highestSeen;
    this.closedIds.clear();
    this.generationValue += 1;
  }
}
