#!/usr/bin/env python3
"""Writes the tiny encoder and decoders the segmentation tests run on ONNX Runtime.

encoder.onnx: "image" [1, 3, 1024, 1024] -> a 16 x 16 average pool [1, 3, 64, 64].
decoder*.onnx: "image_embeddings" [1, 3, 64, 64], "point_coords" [1, n, 2], "point_labels"
[1, n] -> scores and masks. The box mask is 1.0 on the cells whose model-space position
(cell c at c * 1023 / (cols - 1)) lies inside the box the points span, else 0.0; the other
mask is all 1.0, so choosing the wrong mask selects the whole picture.

usage: make_fixture_models.py <output folder>
"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 17)]
IR_VERSION = 8


def save(graph, path):
    model = helper.make_model(graph, opset_imports=OPSET, producer_name="tavrin-tests")
    model.ir_version = IR_VERSION
    onnx.checker.check_model(model)
    onnx.save(model, path)


def encoder(path):
    nodes = [helper.make_node("AveragePool", ["image"], ["embeddings"], kernel_shape=[16, 16], strides=[16, 16])]
    graph = helper.make_graph(
        nodes, "encoder",
        [helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, 3, 1024, 1024])],
        [helper.make_tensor_value_info("embeddings", TensorProto.FLOAT, [1, 3, 64, 64])])
    save(graph, path)


def decoder(path, scores=(0.3, 0.9), box_first=False, embeddings_name="image_embeddings",
            rows=64, cols=64, flat_outputs=False):
    const = lambda name, array: numpy_helper.from_array(np.asarray(array, dtype=np.float32), name)
    inits = [
        const("gx", (np.arange(cols) * 1023.0 / max(cols - 1, 1)).reshape(1, 1, 1, cols)),
        const("gy", (np.arange(rows) * 1023.0 / max(rows - 1, 1)).reshape(1, 1, rows, 1)),
        const("zero", 0.0),
        const("ones", np.ones((1, 1, rows, cols))),
        const("score_values", np.asarray(scores).reshape(1, len(scores))),
        numpy_helper.from_array(np.asarray([0], dtype=np.int64), "i0"),
        numpy_helper.from_array(np.asarray([1], dtype=np.int64), "i1"),
    ]
    n = helper.make_node
    nodes = [
        n("Identity", [embeddings_name], ["image_embeddings_in"]),
        # Every input is read: the scores depend on the embeddings and the labels (times 0).
        n("ReduceMean", ["image_embeddings_in"], ["emb_mean"], keepdims=0),
        n("ReduceSum", ["point_labels"], ["label_sum"], keepdims=0),
        n("Add", ["emb_mean", "label_sum"], ["read"]),
        n("Mul", ["read", "zero"], ["nothing"]),
        n("Add", ["score_values", "nothing"], ["scores2"]),
        n("ReduceMin", ["point_coords"], ["lo"], axes=[1], keepdims=0),
        n("ReduceMax", ["point_coords"], ["hi"], axes=[1], keepdims=0),
        n("Gather", ["lo", "i0"], ["x0"], axis=1),
        n("Gather", ["lo", "i1"], ["y0"], axis=1),
        n("Gather", ["hi", "i0"], ["x1"], axis=1),
        n("Gather", ["hi", "i1"], ["y1"], axis=1),
        n("GreaterOrEqual", ["gx", "x0"], ["ax"]),
        n("LessOrEqual", ["gx", "x1"], ["bx"]),
        n("GreaterOrEqual", ["gy", "y0"], ["ay"]),
        n("LessOrEqual", ["gy", "y1"], ["by"]),
        n("And", ["ax", "bx"], ["inx"]),
        n("And", ["ay", "by"], ["iny"]),
        n("And", ["inx", "iny"], ["inside"]),
        n("Cast", ["inside"], ["box"], to=TensorProto.FLOAT),
    ]
    k = len(scores)  # three scores give one more score than there are masks
    order = ["box", "ones"] if box_first else ["ones", "box"]
    nodes.append(n("Concat", order, ["masks4"], axis=1))
    mask_count = len(order)
    if flat_outputs:
        nodes += [n("Squeeze", ["scores2", "i0"], ["scores"]), n("Squeeze", ["masks4", "i0"], ["masks"])]
        outs = [helper.make_tensor_value_info("scores", TensorProto.FLOAT, [k]),
                helper.make_tensor_value_info("masks", TensorProto.FLOAT, [mask_count, rows, cols])]
    else:
        nodes += [n("Identity", ["scores2"], ["scores"]), n("Identity", ["masks4"], ["masks"])]
        outs = [helper.make_tensor_value_info("scores", TensorProto.FLOAT, [1, k]),
                helper.make_tensor_value_info("masks", TensorProto.FLOAT, [1, mask_count, rows, cols])]
    graph = helper.make_graph(
        nodes, "decoder",
        [helper.make_tensor_value_info(embeddings_name, TensorProto.FLOAT, [1, 3, 64, 64]),
         helper.make_tensor_value_info("point_coords", TensorProto.FLOAT, [1, "n", 2]),
         helper.make_tensor_value_info("point_labels", TensorProto.FLOAT, [1, "n"])],
        outs, initializer=inits)
    save(graph, path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    encoder(os.path.join(out, "encoder.onnx"))
    decoder(os.path.join(out, "decoder.onnx"))
    decoder(os.path.join(out, "decoder_equal.onnx"), scores=(0.9, 0.9), box_first=True)
    decoder(os.path.join(out, "decoder_other_names.onnx"), embeddings_name="embeddings")
    decoder(os.path.join(out, "decoder_flat.onnx"), flat_outputs=True)
    decoder(os.path.join(out, "decoder_more_scores.onnx"), scores=(0.3, 0.9, 0.1))
    decoder(os.path.join(out, "decoder_one_row.onnx"), rows=1)


if __name__ == "__main__":
    main()
