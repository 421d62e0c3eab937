# Python threads: a network that trains refuses calls from other threads, trainings of
# different networks take turns whole and end as they would alone, and the compute
# threads are the process's.
import threading

import numpy as np
import pytest

from conftest import unit_window, weight_dump


def test_a_training_network_refuses_calls_from_other_threads(korvel_module):
    net = korvel_module.Network(seed=12)
    started, checked = threading.Event(), threading.Event()
    from_progress = []

    def progress(step):
        if step == 1:
            try:
                from_progress.append(net.step)  # its own progress callback may read it
                with pytest.raises(RuntimeError, match="progress callback may read it"):
                    net.present(1, 1, 0.0)
                with pytest.raises(RuntimeError, match="inside a progress callback"):
                    other.settle()
            finally:
                started.set()
            checked.wait()

    other = korvel_module.Network(seed=13)
    trainer = threading.Thread(target=net.train, args=(2, progress))
    trainer.start()
    try:
        assert started.wait(600)
        calls = [lambda: net.present_random(), lambda: net.train(1), lambda: net.measure(), lambda: net.aff_left,
                 lambda: net.step, lambda: net.afferent_window(3, 3), lambda: net.lateral_window(3, 3),
                 lambda: net.window_start(3, 3, "lateral"), lambda: net.save("x.korvel"), lambda: net.iterate()]
        for call in calls:
            with pytest.raises(RuntimeError, match="training in another thread"):
                call()
    finally:
        checked.set()
        trainer.join()
    assert from_progress == [1]
    assert net.step == 2
    net.present_random()  # idle again


def test_trainings_of_two_networks_take_turns_whole_and_end_as_alone(korvel_module):
    seeds, steps = (21, 22), 3
    alone = []
    for seed in seeds:
        net = korvel_module.Network(seed=seed)
        net.train(steps)
        alone.append(weight_dump(net))
        del net
    nets = [korvel_module.Network(seed=seed) for seed in seeds]
    order = []
    threads = [threading.Thread(target=net.train, args=(steps, lambda step, i=i: order.append(i))) for i, net in
               enumerate(nets)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert sorted(order) == [0] * steps + [1] * steps
    assert order in ([0] * steps + [1] * steps, [1] * steps + [0] * steps), "one training, then the other"
    for net, expected in zip(nets, alone):
        assert net.step == steps
        assert weight_dump(net) == expected


@pytest.mark.parametrize("threads", [1, 2, 3])
def test_threads_are_shared_and_leave_the_results_alone(korvel_module, threads):
    a, b = korvel_module.Network(seed=31), korvel_module.Network(seed=31)
    a.threads = threads
    assert b.threads == threads, "one setting for the process"
    a.train(2)
    b.threads = 1
    b.train(2)
    assert weight_dump(a) == weight_dump(b)


def test_a_view_read_while_its_network_trains_elsewhere_reads_memory_that_stays(korvel_module):
    # The values are undefined while another thread trains (the module's documentation);
    # reading them must still be safe, and the views are the network's own memory after it.
    net = korvel_module.Network(seed=14)
    held = net.aff_left
    trainer = threading.Thread(target=net.train, args=(30,))
    trainer.start()
    reads = 0
    while trainer.is_alive():
        assert np.isfinite(unit_window(held, "aff_left", 36, 36)).all()
        reads += 1
    trainer.join()
    assert reads > 0
    assert net.step == 30
    assert np.shares_memory(held, net.aff_left)
