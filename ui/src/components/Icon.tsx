import { h, type JSX } from 'preact';
import type { IconNode } from 'lucide';

/** One Lucide icon: its kebab-case name and its drawing data. */
export interface IconDef {
  name: string;
  node: IconNode;
}

export function icon(name: string, node: IconNode): IconDef {
  return { name, node };
}

export interface IconProps {
  icon: IconDef;
  size?: number;
  class?: string;
  /** Accessible label; without one the icon is hidden from assistive technology. */
  label?: string;
  strokeWidth?: number;
}

/** A Lucide icon as inline SVG, drawn from the icon set's element data. */
export function Icon({ icon: def, size = 24, class: extra, label, strokeWidth = 2 }: IconProps) {
  const classes = ['lucide', `lucide-${def.name}`, extra].filter(Boolean).join(' ');
  const a11y: JSX.SVGAttributes<SVGSVGElement> = label ? { role: 'img', 'aria-label': label } : { 'aria-hidden': 'true' };
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width={strokeWidth}
      stroke-linecap="round"
      stroke-linejoin="round"
      class={classes}
      {...a11y}
    >
      {def.node.map(([tag, attrs], index) => h(tag, { key: index, ...attrs }))}
    </svg>
  );
}
