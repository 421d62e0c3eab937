# examples/tour.ipynb: kept without outputs in git, and run whole by nbclient in an IPython
# kernel of Debian's interpreter with the module from the build tree; a cell that raises
# fails the run.
import os
import re

import nbclient
import nbformat
import pytest

from conftest import EXAMPLES

TOUR = os.path.join(EXAMPLES, "tour.ipynb")


def execute(notebook, cwd):
    client = nbclient.NotebookClient(notebook, kernel_name="python3", timeout=300,
                                     resources={"metadata": {"path": str(cwd)}})
    client.execute()
    return notebook


def test_tour_is_kept_without_outputs():
    notebook = nbformat.read(TOUR, as_version=4)
    code = [cell for cell in notebook.cells if cell.cell_type == "code"]
    assert code
    for cell in code:
        assert cell.outputs == [] and cell.execution_count is None, cell.source[:60]


def test_tour_runs_and_shows_its_maps(tmp_path):
    notebook = execute(nbformat.read(TOUR, as_version=4), tmp_path)
    code = [cell for cell in notebook.cells if cell.cell_type == "code"]
    assert all(cell.execution_count is not None for cell in code)
    text = "".join(output.get("text", "") for cell in code for output in cell.outputs)
    pictures = sum("image/png" in output.get("data", {}) for cell in code for output in cell.outputs)
    assert pictures >= 4
    # Learning divides each eye's window by its sum: the printed sum is 1 up to rounding.
    window_sum = float(re.search(r"left window: ([-0-9.e]+)", text).group(1))
    assert window_sum == pytest.approx(1.0, abs=1e-4)
    # The default run and both GammaInh runs reported their grating statistics.
    for gamma in ("0.5", "0.9", "1.3"):
        assert re.search(rf"GammaInh {gamma}: grating smoothness +[0-9.]+ deg, Lambda [0-9.]+", text), gamma


def test_a_cell_that_raises_fails_the_run(tmp_path):
    notebook = nbformat.v4.new_notebook()
    notebook.cells = [nbformat.v4.new_code_cell("import korvel"),
                      nbformat.v4.new_code_cell("korvel.Network(seed=1, params={'SettlePasses': 0})")]
    with pytest.raises(nbclient.exceptions.CellExecutionError, match="SettlePasses"):
        execute(notebook, tmp_path)
