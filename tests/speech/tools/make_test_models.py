#!/usr/bin/python3
"""Writes tiny speech models for the engine's tests: a feature preprocessor,
an encoder and a decoder_joint graph with the input and output names, element
types and shapes of a real transducer model, and a token list.

The tiny model is built so that audio says which token comes when:

  * the preprocessor cuts the waveform into feature frames of 1280 samples
    (80 ms, one encoder frame each) and gives the mean sample of each frame;
  * the encoder gives, for frame f, the vector [mean, f, 1];
  * the joint network emits token k once on a frame whose mean is k / 100
    (k = 0 is the blank) and the blank after it: the first recurrent state
    remembers the frame of the last emission (f + 1).

usage: make_test_models.py <output folder> [--wide | --padded <MiB>]

Every variant goes into its own folder below <output folder>. --wide writes
only the folder "wide": a model as wide as a real one (encoder dimension 1024,
states [2, batch, 640], 1025 tokens) with real matrix work in the joint step,
for the benchmark. --padded writes only the folder "padded": the tiny model
whose encoder carries <MiB> of weights that the runtime must read and fold
but that change nothing of its output, so that it takes as long to load as a
real model (for the tests of a quit during the load).
"""
import sys
from pathlib import Path

import numpy as np
import onnx
from onnx import TensorProto, checker, helper, numpy_helper

OPSET = [helper.make_opsetid('', 13)]
SAMPLES_PER_FRAME = 1280
VOCAB = [
    '<unk>', '\u2581hello', '\u2581world', ',', '.', '\u2581no', '\u2581\u043f\u0440\u0438\u0432\u0435\u0442',
    '\u2581\u043c\u0438\u0440', '!', '\u2581a', '\u2581b', 'c', '\u2581', '\u2581e.g.', 'y', '<blk>',
]
V = len(VOCAB)
BLANK = V - 1


class Graph:
    """Collects nodes and constants of one graph."""

    def __init__(self):
        self.nodes = []
        self.initializers = []
        self.count = 0

    def name(self, stem):
        self.count += 1
        return f'{stem}_{self.count}'

    def const(self, values, dtype=np.int64):
        name = self.name('const')
        self.initializers.append(numpy_helper.from_array(np.array(values, dtype=dtype), name))
        return name

    def op(self, op_type, inputs, output=None, **attributes):
        output = output or self.name(op_type.lower())
        self.nodes.append(helper.make_node(op_type, inputs, [output], **attributes))
        return output

    def model(self, name, inputs, outputs):
        graph = helper.make_graph(self.nodes, name, inputs, outputs, self.initializers)
        model = helper.make_model(graph, opset_imports=OPSET, producer_name='velutrin-test-models')
        model.ir_version = 8
        checker.check_model(model, full_check=True)
        return model


def tensor(name, element, shape):
    return helper.make_tensor_value_info(name, element, shape)


def preprocessor(features='features', features_lens='features_lens'):
    g = Graph()
    frames = g.op('Div', ['waveforms_lens', g.const([SAMPLES_PER_FRAME])])
    used = g.op('Mul', [frames, g.const([SAMPLES_PER_FRAME])])
    cut = g.op('Slice', ['waveforms', g.const([0]), used, g.const([1])])
    shape = g.op('Concat', [g.const([1]), frames, g.const([SAMPLES_PER_FRAME])], axis=0)
    blocks = g.op('Reshape', [cut, shape])
    means = g.op('ReduceMean', [blocks], axes=[2], keepdims=0)
    g.op('Unsqueeze', [means, g.const([1])], output=features)
    g.op('Identity', [frames], output=features_lens)
    return g.model('nemo128', [tensor('waveforms', TensorProto.FLOAT, [1, 'N']),
                               tensor('waveforms_lens', TensorProto.INT64, [1])],
                   [tensor(features, TensorProto.FLOAT, [1, 1, 'F']),
                    tensor(features_lens, TensorProto.INT64, [1])])


def encoder(variant='base', width=3, padding_mib=0):
    g = Graph()
    frame_count = g.op('Gather', [g.op('Shape', ['audio_signal']), g.const(2)], axis=0)
    index = g.op('Range', [g.const(0), frame_count, g.const(1)])
    index = g.op('Reshape', [g.op('Cast', [index], to=TensorProto.FLOAT), g.const([1, 1, -1])])
    ones = g.op('Add', [g.op('Mul', ['audio_signal', g.const(0.0, np.float32)]), g.const(1.0, np.float32)])
    # Each MiB of padding is a weight whose sum, times zero, is added to the
    # column of ones: the runtime reads and folds it, the output stays.
    for block in range(padding_mib):
        weight = g.const(np.random.default_rng(block).standard_normal(1 << 18), np.float32)
        nothing = g.op('Mul', [g.op('ReduceSum', [weight], keepdims=1), g.const(0.0, np.float32)])
        ones = g.op('Add', [ones, nothing])
    parts = ['audio_signal', index, ones]
    if width > 3:
        zeros_shape = g.op('Concat', [g.const([1, width - 3]), g.op('Reshape', [frame_count, g.const([1])])], axis=0)
        parts.append(g.op('Expand', [g.const(0.0, np.float32), zeros_shape]))
    encoded = g.op('Concat', parts, axis=1)
    lengths = 'length'
    outputs_name, lengths_name = 'outputs', 'encoded_lengths'
    outputs_shape = [1, width, 'T']
    if variant == 'batch2':
        # A second item with silent features: it decodes to nothing.
        silent = g.op('Concat', [g.op('Mul', ['audio_signal', g.const(0.0, np.float32)]), index, ones], axis=1)
        encoded = g.op('Concat', [encoded, silent], axis=0)
        lengths = g.op('Concat', [lengths, lengths], axis=0)
        outputs_shape = [2, width, 'T']
    elif variant == 'batch0':
        encoded = g.op('Slice', [encoded, g.const([0]), g.const([0]), g.const([0])])
        lengths = g.op('Slice', [lengths, g.const([0]), g.const([0]), g.const([0])])
        outputs_shape = [0, width, 'T']
    elif variant == 'long_lengths':
        lengths = g.op('Add', [lengths, g.const([5])])
    elif variant == 'negative_lengths':
        lengths = g.op('Sub', [lengths, g.const([1000])])
    elif variant == 'zero_lengths':
        lengths = g.op('Mul', [lengths, g.const([0])])
    elif variant == 'encoder_rank2':
        encoded = g.op('Reshape', [encoded, g.const([width, -1])])
        outputs_shape = [width, 'T']
    elif variant == 'encoder_missing_outputs':
        outputs_name = 'encoded'
    elif variant == 'encoder_missing_lengths':
        lengths_name = 'lengths_out'
    g.op('Identity', [encoded], output=outputs_name)
    g.op('Identity', [lengths], output=lengths_name)
    return g.model('encoder', [tensor('audio_signal', TensorProto.FLOAT, [1, 1, 'F']),
                               tensor('length', TensorProto.INT64, [1])],
                   [tensor(outputs_name, TensorProto.FLOAT, outputs_shape),
                    tensor(lengths_name, TensorProto.INT64, ['B'])])


def decoder_joint(variant='base', width=3, state=(2, 3), vocab_size=V, blank=BLANK):
    g = Graph()
    a = g.op('Reshape', [g.op('Slice', ['encoder_outputs', g.const([0, 0, 0]), g.const([1, 1, 1])]),
                         g.const([1, 1, 1])])
    frame_next = g.op('Add', [g.op('Slice', ['encoder_outputs', g.const([0, 1, 0]), g.const([1, 2, 1])]),
                              g.const(1.0, np.float32)])
    blank_id = g.const([[[blank]]])
    if variant == 'chain':
        # Emits targets + 1 (1 after the blank) without ever asking the audio,
        # and the blank once 12 was emitted.
        target = g.op('Reshape', [g.op('Cast', ['targets'], to=TensorProto.INT64), g.const([1, 1, 1])])
        following = g.op('Where', [g.op('Equal', [target, blank_id]), g.const([[[1]]]),
                                   g.op('Add', [target, g.const([[[1]]])])])
        choice = g.op('Where', [g.op('Equal', [target, g.const([[[12]]])]), blank_id, following])
    else:
        wanted = g.op('Cast', [g.op('Round', [g.op('Mul', [a, g.const(100.0, np.float32)])])], to=TensorProto.INT64)
        wanted = g.op('Clip', [wanted, g.const(0), g.const(vocab_size - 1)])
        wanted = g.op('Where', [g.op('Equal', [wanted, g.const([[[0]]])]), blank_id, wanted])
        if variant in ('state1_sequence', 'no_state1'):
            done = g.op('Equal', [frame_next, g.const([[[-1.0]]], np.float32)])
        else:
            emitted_on = g.op('Slice', ['input_states_1', g.const([0, 0, 0]), g.const([1, 1, 1])])
            done = g.op('Equal', [emitted_on, frame_next])
        choice = g.op('Where', [done, blank_id, wanted])
    scores = g.op('OneHot', [choice, g.const([vocab_size]), g.const([0.0, 1.0], np.float32)], axis=-1)

    first_size, third_size = state
    state_shape = [first_size, 'batch', third_size]
    if variant == 'wide':
        # Work of a real joint network's size: frame and state projections
        # into a hidden layer, then scores over the whole vocabulary; the
        # one-hot choice stays far above the small products.
        rng = np.random.default_rng(7)
        hidden_size = 640
        frame_row = g.op('Reshape', ['encoder_outputs', g.const([1, width])])
        state_row = g.op('Reshape', [g.op('Slice', ['input_states_2', g.const([0, 0, 0]), g.const([1, 1, third_size])]),
                                     g.const([1, third_size])])
        w_frame = g.const(rng.standard_normal((width, hidden_size)) * 1e-3, np.float32)
        w_state = g.const(rng.standard_normal((third_size, hidden_size)) * 1e-3, np.float32)
        w_out = g.const(rng.standard_normal((hidden_size, vocab_size)) * 1e-3, np.float32)
        hidden = g.op('Tanh', [g.op('Add', [g.op('MatMul', [frame_row, w_frame]), g.op('MatMul', [state_row, w_state])])])
        small = g.op('Reshape', [g.op('MatMul', [hidden, w_out]), g.const([1, 1, 1, vocab_size])])
        scores = g.op('Add', [g.op('Mul', [scores, g.const(10.0, np.float32)]), small])
        hidden_state = g.op('Reshape', [g.op('Slice', [hidden, g.const([0, 0]), g.const([1, third_size])]),
                                        g.const([1, 1, third_size])])
        state_2 = g.op('Expand', [hidden_state, g.const([first_size, 1, third_size])])
    else:
        state_2 = g.op('Add', ['input_states_2', g.const(1.0, np.float32)]) if variant != 'no_state2' else \
            g.op('Expand', [g.const(0.0, np.float32), g.const([first_size, 1, third_size])])
    state_1 = g.op('Expand', [frame_next, g.const([first_size, 1, third_size])])

    outputs_name, state_1_name, state_2_name = 'outputs', 'output_states_1', 'output_states_2'
    outputs_shape = [1, 1, 1, vocab_size]
    state_1_shape = [first_size, 1, third_size]
    outputs_type = TensorProto.FLOAT
    if variant == 'logits':
        outputs_name = 'logits'
    elif variant == 'missing_state_out2':
        state_2_name = 'states_2'
    elif variant == 'missing_state_out1':
        state_1_name = 'states_1'
    elif variant == 'state_rank2':
        state_1 = g.op('Reshape', [state_1, g.const([first_size, third_size])])
        state_1_shape = [first_size, third_size]
    elif variant == 'int64_scores':
        scores = g.op('Cast', [scores], to=TensorProto.INT64)
        outputs_type = TensorProto.INT64
    elif variant == 'empty_batch':
        scores = g.op('Slice', [scores, g.const([0]), g.const([0]), g.const([0])])
        outputs_shape = [0, 1, 1, vocab_size]
    elif variant == 'runtime_failure':
        scores = g.op('Reshape', [scores, g.const([5, -1])])
        outputs_shape = ['rows', 'columns']
    g.op('Identity', [scores], output=outputs_name)
    g.op('Identity', [state_1], output=state_1_name)
    g.op('Identity', [state_2], output=state_2_name)

    inputs = [tensor('encoder_outputs', TensorProto.FLOAT, [1, width, 1]),
              tensor('targets', TensorProto.INT32, [1, 1]),
              tensor('target_length', TensorProto.INT32, [1])]
    if variant == 'state1_sequence':
        inputs.append(helper.make_tensor_sequence_value_info('input_states_1', TensorProto.FLOAT, None))
    elif variant == 'dynamic_state':
        inputs.append(tensor('input_states_1', TensorProto.FLOAT, ['layers', 'batch', third_size]))
    elif variant == 'no_state1':
        pass
    else:
        inputs.append(tensor('input_states_1', TensorProto.FLOAT, state_shape))
    if variant != 'no_state2':
        inputs.append(tensor('input_states_2', TensorProto.FLOAT, state_shape))
    return g.model('decoder_joint', inputs,
                   [tensor(outputs_name, outputs_type, outputs_shape),
                    tensor(state_1_name, TensorProto.FLOAT, state_1_shape),
                    tensor(state_2_name, TensorProto.FLOAT, [first_size, 1, third_size])])


def vocabulary_text(tokens):
    return ''.join(f'{text} {index}\n' for index, text in enumerate(tokens))


def write_folder(folder, pre, enc, dj, vocab_text, precision_suffix='.int8'):
    folder.mkdir(parents=True, exist_ok=True)
    onnx.save(pre, str(folder / 'nemo128.onnx'))
    onnx.save(enc, str(folder / f'encoder-model{precision_suffix}.onnx'))
    onnx.save(dj, str(folder / f'decoder_joint-model{precision_suffix}.onnx'))
    (folder / 'vocab.txt').write_text(vocab_text, encoding='utf-8')


def main():
    out = Path(sys.argv[1])
    if '--wide' in sys.argv[2:]:
        vocab = ['<unk>'] + VOCAB[1:-1] + [f'\u2581w{i}' for i in range(len(VOCAB) - 1, 1024)] + ['<blk>']
        write_folder(out / 'wide', preprocessor(), encoder(width=1024),
                     decoder_joint('wide', width=1024, state=(2, 640), vocab_size=1025, blank=1024),
                     vocabulary_text(vocab))
        return
    if '--padded' in sys.argv[2:]:
        padding_mib = int(sys.argv[sys.argv.index('--padded') + 1])
        write_folder(out / 'padded', preprocessor(), encoder(padding_mib=padding_mib), decoder_joint(),
                     vocabulary_text(VOCAB))
        return
    vocab = vocabulary_text(VOCAB)
    pre, enc, dj = preprocessor(), encoder(), decoder_joint()
    write_folder(out / 'base', pre, enc, dj, vocab)
    write_folder(out / 'plain_names', pre, enc, dj, vocab, precision_suffix='')
    write_folder(out / 'chain', pre, enc, decoder_joint('chain'), vocab)
    write_folder(out / 'preprocessor_missing_features', preprocessor(features='feats'), enc, dj, vocab)
    write_folder(out / 'preprocessor_missing_lens', preprocessor(features_lens='feature_lengths'), enc, dj, vocab)
    for variant in ('batch2', 'batch0', 'long_lengths', 'negative_lengths', 'zero_lengths', 'encoder_rank2',
                    'encoder_missing_outputs', 'encoder_missing_lengths'):
        write_folder(out / variant, pre, encoder(variant), dj, vocab)
    for variant in ('no_state1', 'no_state2', 'missing_state_out1', 'state1_sequence', 'dynamic_state', 'logits', 'missing_state_out2',
                    'state_rank2', 'int64_scores', 'empty_batch', 'runtime_failure'):
        write_folder(out / variant, pre, enc, decoder_joint(variant), vocab)
    # Ten tokens only: the graph's scores reach past the list.
    write_folder(out / 'vocab10', pre, enc, dj, vocabulary_text(VOCAB[:9] + ['<blk>']))
    (out / 'stamp').write_text('ok\n')


if __name__ == '__main__':
    main()
