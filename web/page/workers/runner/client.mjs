// The page's side of the runner's worker (worker.js): a run of a program in a worker of its own,
// stopped after `seconds`, its output handed on as it comes and its result as protocol.mjs's
// RunResult.
import {concat} from '../../../shared/bytes.mjs';
import {runResult, runnerMessages, timeUp} from '../../../shared/protocol.mjs';

export class Runner {
  constructor(limits) {
    this.limits = limits;
    this.worker = null;
  }

  // Runs `run` (runnerMessages.run's fields but the limits); `onOutput(fd, bytes)` takes what it
  // writes as it comes. Resolves with its RunResult.
  run(run, onOutput) {
    this.stop();
    const parts = {1: [], 2: []};
    return new Promise((resolve) => {
      const worker = new Worker(new URL('worker.js', import.meta.url), {type: 'module'});
      this.worker = worker;
      const end = (result) => {
        clearTimeout(timer);
        worker.terminate();
        if (this.worker === worker) this.worker = null;
        resolve(runResult({...result, out: concat(parts[1]), err: concat(parts[2])}));
      };
      // The worker stops a program whose time is up itself, where its loops report their rounds;
      // a second later, it is ended, and what it wrote since its last post is lost.
      const timer = setTimeout(() => end({failure: timeUp(this.limits.seconds)}),
          (this.limits.seconds + 1) * 1000);
      worker.onmessage = ({data}) => {
        if (data.type === 'output') {
          parts[data.fd].push(data.bytes);
          onOutput(data.fd, data.bytes);
        } else if (data.type === 'done') {
          end(data.result);
        }
      };
      worker.onerror = (event) => {
        event.preventDefault();
        end({failure: `it could not be run: ${event.message}`});
      };
      this.cancel = () => end({failure: 'it was stopped: the editor was closed'});
      worker.postMessage(runnerMessages.run({...run, limits: {seconds: this.limits.seconds,
        output: this.limits.output, roads: this.limits.roads}}), [run.program.buffer]);
    });
  }

  // Ends the run in progress, if any.
  stop() {
    if (this.worker) this.cancel();
  }
}
