// One peer connection's operations in the order they were called. The first step (making the peer
// on the host) is what every operation waits for: its failure is every operation's failure.
export class OperationQueue<C> {
  private tail: Promise<unknown> = Promise.resolve()

  constructor(private readonly first: Promise<C>) {
    // The operations report it; the queue itself has nothing to do with a failed start.
    first.catch(() => {})
  }

  run<T>(operation: (context: C) => Promise<T>): Promise<T> {
    const result = this.tail.then(() => this.first).then(operation)
    this.tail = result.catch(() => {})
    return result
  }
}
